#include "watch/fehlermelder.h"
#include "watch/fehlerhinweis.h"

#include "core/logging.h"
#include "data_folders.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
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
  EXPECT_EQ(stelle("/src/quorvel/src/core/json_text.cpp",
                   "quorvel::json_text::parse[abi:cxx11](std::basic_string_view<char>, int const&)", 372),
            "json_text.parse:372")
      << "without the compiler's ABI tag";
  EXPECT_EQ(stelle("/usr/include/c++/12/bits/std_function.h", "std::function<void ()>::operator()() const", 3), "");
  EXPECT_EQ(stelle("/src/quorvelother/a.cpp", "f()", 3), "");
}

// Debug records name files relative to the build folder when the compiler
// cache rewrote the paths; they are still the program's own. Other
// libraries' relative names only look as if they were inside the tree.
TEST(FehlermelderStelle, ARelativePathIsOursOnlyWhereItsFileIsInTheSourceTree) {
  set_eigener_ordner(QUORVEL_TEST_SOURCE_ROOT);
  namespace fs = std::filesystem;
  const fs::path bau = QUORVEL_TEST_BUILD_ROOT;
  const auto relativ = [&](const fs::path& p) { return p.lexically_relative(bau).generic_string(); };
  const struct {
    std::string datei;
    bool eigen;
  } faelle[] = {
      {relativ(QUORVEL_TEST_SOURCE_ROOT "/src/core/qt/qtwache.cpp"), true},
      {relativ("/usr/include/c++/12/bits/std_function.h"), false},
      // glibc's own names, which land in the build folder or beside it
      {"./signal/../sysdeps/unix/sysv/linux/libc_sigaction.c", false},
      {"../sysdeps/unix/sysv/linux/x86_64/libc_sigaction.c", false},
      {"nptl/pthread_kill.c", false},
      // a name inside the tree whose file is not there
      {relativ(QUORVEL_TEST_SOURCE_ROOT "/src/core/qt/gibt_es_nicht.cpp"), false},
      {QUORVEL_TEST_SOURCE_ROOT "/src/core/qt/qtwache.cpp", true},
  };
  for (const auto& f : faelle) EXPECT_EQ(eigene_datei(f.datei), f.eigen) << f.datei;
  EXPECT_EQ(stelle(faelle[0].datei, "quorvel::qtwache::melde(std::string_view, int)", 42), "qtwache.melde:42");
  EXPECT_EQ(stelle(faelle[2].datei, "__restore_rt", 0), "");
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
  struct Fall {
    std::string kennung;
    bool ok;
  };
  const std::string hundert = std::string(33, 'x') + ":" + std::string(33, 'y') + ":" + std::string(32, 'z');
  const Fall faelle[] = {
      {"", false}, {"   ", false}, {"qt:W 101", false}, {hundert + "z", false}, {hundert, true}, {std::string(41, 'a'), false},
      {"a.b.c.d.e.f", true}, {"a.b.c.d.e.f.g", false}, {"a_b_c_d_e_f_g", false}, {std::string(41, 'x'), false},
      {std::string(40, 'x') + ":y", true}, {"a::b", true}, {"a:", true}, {":a", false}, {"1234", false},
      {"pfad/datei", false}, {"  diktat:D-303  ", true}, {"qt:W101:qtwache.melde:12", true}, {"\xc3\xa4x", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(kennung_ok(f.kennung), f.ok) << f.kennung;

  auto sammler = std::make_shared<Sammler>();
  logging::get("fehlermelder").add_handler(sammler);
  logging::get("fehlermelder").set_level(logging::Level::Warning);
  EXPECT_FALSE(melden("qt:W 101 geheim"));
  EXPECT_TRUE(melden("  diktat:D-303  "));
  logging::get("fehlermelder").remove_handler(sammler);
  // The refused identifier's length and rule, never its text.
  ASSERT_EQ(sammler->zeilen.size(), 1u);
  EXPECT_EQ(sammler->zeilen[0], "fehlermelder: Kennung abgelehnt: 15 Zeichen, Zeichen");
  ASSERT_EQ(ausstehend().size(), 1u);
  EXPECT_EQ(ausstehend()[0].kennung, "  diktat:D-303  ") << "stored as reported";
}

TEST_F(Fehlermelder, ARepeatedIdentifierIsCountedAndTheQueueIsStored) {
  double jetzt = 1766000000;
  set_takt({.wand = [&] { return jetzt; }, .schlafen = {}});
  ASSERT_TRUE(einrichten(appdata()));
  EXPECT_TRUE(melden("qt:W101", {{"sekunden", 3.5}, {"gc", 1}, {"kaputt-name", 1}, {std::string(41, 'n'), 1}}));
  jetzt += 10;
  EXPECT_TRUE(melden("qt:W101", {{"sekunden", 9.0}, {"nan", std::nan("")}}));
  EXPECT_TRUE(melden("qt:W105"));
  beenden();
  EXPECT_EQ(testing::read_file(appdata() / "fehler_ausstehend.json"),
            "{\"format\": 1, \"eintraege\": {"
            "\"qt:W101\": {\"anzahl\": 2, \"erste\": 1766000000.0, \"letzte\": 1766000010.0, \"konto\": \"\", "
            "\"zahlen\": {\"gc\": 1, \"sekunden\": 9}}, "
            "\"qt:W105\": {\"anzahl\": 1, \"erste\": 1766000010.0, \"letzte\": 1766000010.0, \"konto\": \"\", "
            "\"zahlen\": {}}}}");
  EXPECT_FALSE(std::filesystem::exists(appdata() / "fehler_ausstehend.tmp"));
  ASSERT_TRUE(einrichten(appdata()));
  melden("qt:W105");
  ASSERT_EQ(ausstehend().size(), 2u);
  EXPECT_EQ(ausstehend()[1].anzahl, 2);
  // Seven days after its first occurrence an entry starts afresh.
  jetzt = 1766000000 + 604801;
  melden("qt:W101");
  EXPECT_EQ(ausstehend()[1].kennung, "qt:W101");
  EXPECT_EQ(ausstehend()[1].anzahl, 1);
  EXPECT_EQ(ausstehend()[1].erste, jetzt);
  set_takt({});
}

TEST_F(Fehlermelder, TheQueueAdmitsAHundredIdentifiersAndStillCountsKnownOnes) {
  ASSERT_TRUE(einrichten(appdata()));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(melden("k:n" + std::to_string(i)));
  EXPECT_FALSE(melden("k:neu"));
  EXPECT_TRUE(melden("k:n7"));
  EXPECT_EQ(ausstehend()[7].anzahl, 2);
}

// Every broken file or entry loads as nothing, the rest loads; the next
// report writes a valid file over it.
TEST_F(Fehlermelder, BrokenFilesAndEntriesLoadAsNothing) {
  const double jetzt = 1766000000;
  set_takt({.wand = [&] { return jetzt; }, .schlafen = {}});
  const auto datei = appdata() / "fehler_ausstehend.json";
  for (std::string text : {"kein json", "[1, 2]", "{\"eintraege\": []}", "{\"eintraege\": null}", "[]"}) {
    testing::write_file(datei, text);
    ASSERT_TRUE(einrichten(appdata()));
    EXPECT_TRUE(ausstehend().empty()) << text;
  }
  melden("qt:W101");
  beenden();
  EXPECT_NE(testing::read_file(datei).find("\"format\": 1"), std::string::npos);

  struct Fall {
    std::string eintrag;
    bool bleibt;
  };
  const Fall faelle[] = {
      {R"({"anzahl": 2, "erste": 1766000000, "letzte": 1766000000})", true},
      {R"({"anzahl": 2, "letzte": 1766000000})", false},  // no first occurrence: expired
      {R"({"erste": 1765395200})", false},                 // exactly seven days old
      {R"({"erste": 1765395201, "anzahl": "3"})", true},
      {R"({"erste": 1766000000, "anzahl": "drei"})", false},
      {R"({"erste": 1766000000, "anzahl": 2.9})", true},
      {R"({"erste": 1766000000, "anzahl": null})", false},
      {R"({"erste": null})", false},
      {R"({"erste": 1766000000, "letzte": null})", false},
      {R"({"erste": 1766000000, "zahlen": [1]})", false},
      {R"({"erste": 1766000000, "zahlen": []})", true},
      {R"({"erste": 1766000000, "zahlen": {"a": 1, "b": "x", "c": true}})", true},
      {R"("kein objekt")", false},
  };
  for (const auto& f : faelle) {
    testing::write_file(datei, R"({"eintraege": {"x:a": )" + f.eintrag + R"(, "1": {"erste": 1766000000}}})");
    ASSERT_TRUE(einrichten(appdata()));
    const auto liste = ausstehend();
    ASSERT_EQ(liste.size(), f.bleibt ? 1u : 0u) << f.eintrag;
    if (!f.bleibt) continue;
    EXPECT_EQ(liste[0].letzte, jetzt > 0 && f.eintrag.find("letzte") == std::string::npos ? jetzt : 1766000000)
        << f.eintrag;
  }
  // Of the numbers only numbers load; a missing count is one.
  testing::write_file(datei, R"({"eintraege": {"x:a": {"erste": 1766000000, "zahlen": {"a": 1, "b": "x", "c": true}}}})");
  ASSERT_TRUE(einrichten(appdata()));
  ASSERT_EQ(ausstehend().size(), 1u);
  EXPECT_EQ(ausstehend()[0].zahlen, (std::map<std::string, double>{{"a", 1}, {"c", 1}}));
  EXPECT_EQ(ausstehend()[0].anzahl, 1);
  set_takt({});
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

namespace quorvel::fehlermelder {
namespace {

TEST_F(Fehlermelder, TypedReportsNameTheInnermostOwnPlaceNeverTheText) {
  set_eigener_ordner("/src/quorvel");
  ASSERT_TRUE(einrichten(appdata()));
  fehlerhinweis::zuruecksetzen();
  const std::string kette =
      "Traceback (most recent call last):\n"
      "  File \"/src/quorvel/src/app/main.cpp\", line 9, in main\n"
      "  File \"/usr/lib/libfoo.so\", line 1, in foo\n"
      "  File \"/src/quorvel/src/engines/whispercpp.cpp\", line 1095, in quorvel::engines::Engine::_anfragen(int)\n"
      "  File \"/usr/include/c++/12/bits/std_function.h\", line 3, in std::function<void ()>::operator()() const\n"
      "  kaputte Zeile\n"
      "quorvel::DownloadError: geheimer Text\n";
  const auto rahmen = rahmen_aus_text(kette);
  ASSERT_EQ(rahmen.size(), 4u);
  EXPECT_EQ(rahmen[2].zeile, 1095);
  EXPECT_EQ(eigene_stelle(rahmen), "whispercpp.anfragen:1095");
  EXPECT_EQ(eigene_stelle({}), "");
  EXPECT_EQ(eigene_stelle({rahmen[1], rahmen[3]}), "");

  EXPECT_TRUE(melden_ausnahme("quorvel::DownloadError", rahmen, false));
  EXPECT_FALSE(fehlerhinweis::aktuell()) << "the crash window follows";
  EXPECT_TRUE(melden_ausnahme("", {}, true));
  ASSERT_TRUE(fehlerhinweis::aktuell());
  EXPECT_EQ(fehlerhinweis::aktuell()->kennung, "prog:Fehler");
  EXPECT_EQ(fehlerhinweis::aktuell()->schluessel, "fehlerhinweis.text.intern");

  EXPECT_FALSE(melden_diktat("D-000"));
  EXPECT_FALSE(melden_diktat(""));
  EXPECT_TRUE(melden_diktat("D-303"));
  std::vector<std::string> kennungen;
  for (const auto& a : ausstehend()) kennungen.push_back(a.kennung);
  EXPECT_EQ(kennungen, (std::vector<std::string>{"prog:DownloadError:whispercpp.anfragen:1095", "prog:Fehler",
                                                 "diktat:D-303"}));
  fehlerhinweis::zuruecksetzen();
}

}  // namespace
}  // namespace quorvel::fehlermelder
