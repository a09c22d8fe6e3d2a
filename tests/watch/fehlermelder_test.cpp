#include "watch/fehlermelder.h"

#include "core/logging.h"
#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace quorvel::fehlermelder {
namespace {

TEST(FehlermelderStelle, OwnFramesGiveModuleFunctionAndLine) {
  set_eigener_ordner("/src/quorvel");
  EXPECT_EQ(stelle("/src/quorvel/src/core/qt/qtwache.cpp", "quorvel::qtwache::melde(std::string_view, int)", 42),
            "qtwache.melde:42");
  EXPECT_EQ(stelle("\\src\\quorvel\\src\\x\\audio-geraet.cpp", "quorvel::a::b<int>::regel_bruch_melden<T>(int) const", 7),
            "audio_geraet.regelBruchMelden:7");
  EXPECT_EQ(stelle("/src/quorvel/src/x/" + std::string(30, 'm') + ".cpp", std::string(40, 'f'), 1),
            std::string(24, 'm') + "." + std::string(30, 'f') + ":1");
  EXPECT_EQ(stelle("/src/quorvel/src/a.cpp", "quorvel::(anonymous namespace)::lauf(int)", 5), "a.lauf:5");
  EXPECT_EQ(stelle("/usr/include/c++/12/bits/std_function.h", "std::function<void ()>::operator()() const", 3), "");
  EXPECT_EQ(stelle("/src/quorvelother/a.cpp", "f()", 3), "");
}

// Debug records name files relative to the build folder when the compiler
// cache rewrote the paths; they are still the program's own.
TEST(FehlermelderStelle, PathsRelativeToTheBuildFolderAreReadFromThere) {
  set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
  namespace fs = std::filesystem;
  fs::path bau = QUORVEL_TEST_BUILD_ROOT;
  std::string eigen = fs::path(QUORVEL_TEST_SOURCE_ROOT "/src/core/qt/qtwache.cpp").lexically_relative(bau).generic_string();
  ASSERT_FALSE(eigen.empty());
  EXPECT_TRUE(eigene_datei(eigen)) << eigen;
  EXPECT_EQ(stelle(eigen, "quorvel::qtwache::melde(std::string_view, int)", 42), "qtwache.melde:42");
  std::string fremd = fs::path("/usr/include/c++/12/bits/std_function.h").lexically_relative(bau).generic_string();
  EXPECT_FALSE(eigene_datei(fremd)) << fremd;
  set_eigener_ordner("/src/quorvel");
}

class Fehlermelder : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::filesystem::create_directories(appdata());
  }
  void TearDown() override {
    beenden();
    DataFolderTest::TearDown();
  }
};

class Sammler : public logging::Handler {
 public:
  std::vector<std::string> zeilen;

 protected:
  void emit(const logging::Record& r) override { zeilen.push_back(r.message); }
};

TEST_F(Fehlermelder, IdentifiersThatBreakTheFormRuleAreRefused) {
  ASSERT_TRUE(einrichten(appdata()));
  auto sammler = std::make_shared<Sammler>();
  logging::get("fehlermelder").add_handler(sammler);
  logging::get("fehlermelder").set_level(logging::Level::Warning);
  for (std::string k : {std::string(""), std::string("qt:W 101"), std::string(101, 'a'), std::string("a:b:c:d:e:f:g"),
                        std::string(41, 'x'), std::string("a::b"), std::string("pfad/datei")}) {
    EXPECT_FALSE(melden(k)) << k;
  }
  EXPECT_EQ(sammler->zeilen[1], "fehlermelder: Kennung abgelehnt: 'qt:W 101'");
  for (std::string k : {std::string("qt:W101"), std::string("qt:W101:qtwache.melde:12"), std::string("a:b:c:d:e:f"), std::string(40, 'x') + ":y"}) {
    EXPECT_TRUE(melden(k)) << k;
  }
  EXPECT_EQ(ausstehend().size(), 4u);
  logging::get("fehlermelder").remove_handler(sammler);
}

TEST_F(Fehlermelder, ARepeatedIdentifierIsCountedAndTheQueueIsStored) {
  EXPECT_FALSE(melden("qt:W101"));  // nowhere to queue yet
  ASSERT_TRUE(einrichten(appdata()));
  EXPECT_TRUE(melden("qt:W101"));
  EXPECT_TRUE(melden("qt:W101", {{"ms", 12}}));
  EXPECT_TRUE(melden("qt:W105"));
  beenden();
  EXPECT_EQ(testing::read_file(appdata() / "fehler_ausstehend.json"),
            "[{\"kennung\": \"qt:W101\", \"anzahl\": 2, \"zahlen\": {\"ms\": 12.0}}, "
            "{\"kennung\": \"qt:W105\", \"anzahl\": 1}]");
  ASSERT_TRUE(einrichten(appdata()));
  melden("qt:W105");
  ASSERT_EQ(ausstehend().size(), 2u);
  EXPECT_EQ(ausstehend()[1].anzahl, 2);
}

TEST(FehlermelderTeil, NamesBecomeSectionsOfLettersAndDigits) {
  struct Fall {
    std::string_view text;
    std::size_t laenge;
    std::string_view teil;
  };
  const Fall faelle[] = {
      {"_apply_leaderboard_home", 40, "applyLeaderboardHome"}, {"__name__", 40, "name"},
      {"<lokal>", 40, "lokal"}, {"_Gross_teil", 40, "GrossTeil"}, {"Qt6Core", 40, "Qt6Core"},
      {"a_\xc3\xa4_b", 40, "aB"}, {"D401", 8, "D401"}, {"etwas", 0, ""}, {"", 40, ""}, {"...", 40, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(teil(f.text, f.laenge), f.teil) << f.text;
  EXPECT_EQ(teil(std::string(50, 'n')), std::string(40, 'n'));
}

struct Lade_Fehler : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST_F(Fehlermelder, AnErrorBehindACollectiveCodeIsReportedOnceByItsClass) {
  ASSERT_TRUE(einrichten(appdata()));
  EXPECT_FALSE(melden_ausnahme_kurz("D-401", nullptr));
  auto fehler = std::make_exception_ptr(Lade_Fehler("geheimer Text"));
  EXPECT_TRUE(melden_ausnahme_kurz("D-401", fehler));
  EXPECT_FALSE(melden_ausnahme_kurz("D-401", fehler));
  std::exception_ptr wieder;
  try {
    std::rethrow_exception(fehler);
  } catch (...) {
    wieder = std::current_exception();  // the same object through another pointer
  }
  EXPECT_FALSE(melden_ausnahme_kurz("E-901", wieder));
  EXPECT_TRUE(melden_ausnahme_kurz("E-901", std::make_exception_ptr(std::invalid_argument("x"))));
  EXPECT_TRUE(melden_ausnahme_kurz("E-901", std::make_exception_ptr(7)));
  auto liste = ausstehend();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].kennung, "ausnahme:D401:LadeFehler");
  EXPECT_EQ(liste[1].kennung, "ausnahme:E901:invalidArgument");
  EXPECT_EQ(liste[2].kennung, "ausnahme:E901:int");
}

}  // namespace
}  // namespace quorvel::fehlermelder
