#include "core/atomic_file.h"
#include "data_folders.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "scoped_env.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <thread>

namespace quorvel::sprachnotizen::einstellungen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::set<std::string> namen_in(const fs::path& ordner) {
  std::set<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ordner, ec)) r.insert(e.path().filename().string());
  return r;
}

class NotizEinstellungsDatei : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    daten_ = work() / "Sprachnotizen";
    modelle_ = work() / "daten" / "models";
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  LadenOptionen ohne_alte() const {
    LadenOptionen o;
    o.alte_datei = std::optional<fs::path>();
    o.modellordner = modelle_;
    return o;
  }
  LadenOptionen mit_alter(const fs::path& datei) const {
    LadenOptionen o;
    o.alte_datei = std::optional<fs::path>(datei);
    o.modellordner = modelle_;
    return o;
  }
  fs::path daten_;
  fs::path modelle_;
};

// A broken own file is copied aside byte for byte; the defaults come with a
// hint, and the file itself stays for the next save to replace.
TEST_F(NotizEinstellungsDatei, BrokenFilesAreKeptAsideByteForByte) {
  const std::string faelle[] = {"", "[]", R"({"zoom_prozent": "gross"})", "{\"sprache\": \"\xFF\"}", "\xEF\xBB\xBF{}",
                                "{kaputt"};
  for (const auto& inhalt : faelle) {
    fs::remove_all(daten_);
    write_file(daten_ / "einstellungen.json", inhalt);
    const Geladen g = laden(daten_, ohne_alte());
    ASSERT_TRUE(g.hinweis) << inhalt;
    EXPECT_EQ(*g.hinweis, "Einstellungen waren beschädigt, gesichert als " + (daten_ / "einstellungen.kaputt-1.json").string());
    EXPECT_EQ(read_file(daten_ / "einstellungen.kaputt-1.json"), inhalt);
    EXPECT_EQ(read_file(daten_ / "einstellungen.json"), inhalt);
    EXPECT_FALSE(g.uebernommen);
    EXPECT_FALSE(g.neu);
    EXPECT_EQ(als_json(g.einstellungen), als_json(Einstellungen{}));
  }
  // Missing fields are no damage.
  fs::remove_all(daten_);
  write_file(daten_ / "einstellungen.json", R"({"sprache": "en"})");
  const Geladen g = laden(daten_, ohne_alte());
  EXPECT_EQ(g.hinweis, std::nullopt);
  EXPECT_EQ(g.einstellungen.sprache, "en");
  EXPECT_EQ(namen_in(daten_), (std::set<std::string>{"einstellungen.json"}));
}

TEST_F(NotizEinstellungsDatei, BackupsFillTheFirstGap) {
  write_file(daten_ / "einstellungen.json", "kaputt");
  write_file(daten_ / "einstellungen.kaputt-1.json", "eins");
  write_file(daten_ / "einstellungen.kaputt-3.json", "drei");
  EXPECT_NE(laden(daten_, ohne_alte()).hinweis->find("einstellungen.kaputt-2.json"), std::string::npos);
  EXPECT_NE(laden(daten_, ohne_alte()).hinweis->find("einstellungen.kaputt-4.json"), std::string::npos);
  EXPECT_EQ(read_file(daten_ / "einstellungen.kaputt-1.json"), "eins");
  EXPECT_EQ(read_file(daten_ / "einstellungen.kaputt-3.json"), "drei");
  EXPECT_EQ(read_file(daten_ / "einstellungen.kaputt-4.json"), "kaputt");
  EXPECT_EQ(freier_name(daten_, "einstellungen.kaputt", "json"), daten_ / "einstellungen.kaputt-5.json");
}

TEST_F(NotizEinstellungsDatei, FirstStartWritesNothing) {
  for (const std::optional<std::string>& sprache : {std::optional<std::string>("fr"), std::optional<std::string>(""),
                                                   std::optional<std::string>()}) {
    LadenOptionen o = ohne_alte();
    o.vorgabe_sprache = sprache;
    for (int mal = 0; mal < 2; ++mal) {
      const Geladen g = laden(daten_, o);
      EXPECT_TRUE(g.neu);
      EXPECT_FALSE(g.uebernommen);
      EXPECT_EQ(g.hinweis, std::nullopt);
      EXPECT_FALSE(g.einstellungen.weckwort_an);
      EXPECT_EQ(g.einstellungen.sprache, sprache && !sprache->empty() ? *sprache : "de");
      EXPECT_FALSE(fs::exists(daten_));
    }
  }
}

// The older app's file is only ever read: broken, it counts as absent,
// silently, and stays as it was.
TEST_F(NotizEinstellungsDatei, ABrokenOlderFileIsAFirstStart) {
  const fs::path alt = work() / "alt" / "einstellungen.json";
  for (const std::string inhalt : {"{kaputt", "[]", "{\"weckwort_an\": 3}", "\xFF"}) {
    write_file(alt, inhalt);
    const Geladen g = laden(daten_, mit_alter(alt));
    EXPECT_TRUE(g.neu);
    EXPECT_EQ(g.hinweis, std::nullopt);
    EXPECT_EQ(read_file(alt), inhalt);
    EXPECT_EQ(namen_in(alt.parent_path()), (std::set<std::string>{"einstellungen.json"}));
    EXPECT_FALSE(fs::exists(daten_));
  }
  // Given as none, nothing is taken over even where the file is good.
  write_file(alt, R"({"sprache": "en"})");
  EXPECT_TRUE(laden(daten_, ohne_alte()).neu);
}

TEST_F(NotizEinstellungsDatei, TakeoverDropsForeignPathsAndWritesOnce) {
  const fs::path alt_ordner = work() / "alt";
  write_file(alt_ordner / "engine" / "weck.bin", "weckmodell");
  const fs::path alt = alt_ordner / "einstellungen.json";
  const std::string alt_inhalt = R"({"sprache": "en", "engine_ordner": ")" + (alt_ordner / "engine").string() +
                                 R"(", "modell_haupt": "ggml-large.bin", "modell_weckwort": "weck.bin",
      "weckmodell_uebernehmen": "/irgendwo", "eigenes": 1})";
  write_file(alt, alt_inhalt);
  const Geladen g = laden(daten_, mit_alter(alt));
  EXPECT_TRUE(g.uebernommen);
  EXPECT_FALSE(g.neu);
  EXPECT_EQ(g.hinweis, std::nullopt);
  EXPECT_EQ(g.einstellungen.sprache, "en");
  EXPECT_EQ(g.einstellungen.engine_ordner, std::nullopt);
  EXPECT_EQ(g.einstellungen.modell_haupt, std::nullopt);
  EXPECT_EQ(g.einstellungen.modell_weckwort, std::nullopt);
  EXPECT_EQ(g.einstellungen.fremd_wert(UMZUG),
            nlohmann::ordered_json((alt_ordner / "engine" / "weck.bin").string()).dump());
  EXPECT_EQ(read_file(daten_ / "einstellungen.json"), als_json(g.einstellungen));
  EXPECT_EQ(read_file(alt), alt_inhalt);
  const Geladen danach = laden(daten_, mit_alter(alt));
  EXPECT_FALSE(danach.uebernommen);
  EXPECT_FALSE(danach.neu);
  EXPECT_EQ(als_json(danach.einstellungen), als_json(g.einstellungen));
}

TEST_F(NotizEinstellungsDatei, AFailedTakeoverSaveIsReportedAndRepeated) {
  const fs::path alt = work() / "alt" / "einstellungen.json";
  write_file(alt, R"({"sprache": "en"})");
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  for (int mal = 0; mal < 2; ++mal) {
    const Geladen g = laden(daten_, mit_alter(alt));
    EXPECT_TRUE(g.uebernommen);
    ASSERT_TRUE(g.hinweis);
    EXPECT_TRUE(g.hinweis->starts_with("Einstellungen speichern: ")) << *g.hinweis;
    EXPECT_FALSE(fs::exists(daten_ / "einstellungen.json"));
  }
}

TEST_F(NotizEinstellungsDatei, SavingReplacesTheFileWhole) {
  Einstellungen e;
  e.sprache = "fr";
  const fs::path tief = work() / "a" / "b" / "Sprachnotizen";
  write_file(tief / "einstellungen.json.neu", "Rest eines Abbruchs");
  speichern(e, tief);
  EXPECT_EQ(read_file(tief / "einstellungen.json"), als_json(e));
  EXPECT_EQ(namen_in(tief), (std::set<std::string>{"einstellungen.json"}));
  EXPECT_EQ(laden(tief, ohne_alte()).einstellungen.sprache, "fr");

  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  e.sprache = "it";
  try {
    speichern(e, tief);
    ADD_FAILURE() << "kein Fehler";
  } catch (const EinstellungsFehler& f) {
    EXPECT_EQ(std::string(f.what()), "Einstellungen speichern: " + std::make_error_code(std::errc::io_error).message());
  }
  EXPECT_EQ(laden(tief, ohne_alte()).einstellungen.sprache, "fr");
}

// Saves of one folder share the partial file and take turns: every one
// lands whole, none fails.
TEST_F(NotizEinstellungsDatei, ConcurrentSavesOfOneFolder) {
  constexpr int FAEDEN = 8;
  std::atomic<int> fehler{0};
  {
    std::vector<std::jthread> faeden;
    for (int i = 0; i < FAEDEN; ++i) {
      faeden.emplace_back([&, i] {
        Einstellungen e;
        e.zoom_prozent = 100 + i;
        for (int k = 0; k < 10; ++k) {
          try {
            speichern(e, daten_);
          } catch (const EinstellungsFehler&) {
            ++fehler;
          }
        }
      });
    }
  }
  EXPECT_EQ(fehler.load(), 0);
  const Geladen g = laden(daten_, ohne_alte());
  EXPECT_EQ(g.hinweis, std::nullopt);
  EXPECT_GE(g.einstellungen.zoom_prozent, 100);
  EXPECT_LT(g.einstellungen.zoom_prozent, 100 + FAEDEN);
}

TEST_F(NotizEinstellungsDatei, MappingsForTheDashboardAndTheService) {
  speichern_dict(daten_, nlohmann::ordered_json::parse(R"({"zoom_prozent": 500, "sprache": " ", "x": 1})"));
  const auto [d, hinweis] = laden_dict(daten_, ohne_alte());
  EXPECT_EQ(hinweis, std::nullopt);
  EXPECT_EQ(d["zoom_prozent"], 200);
  EXPECT_EQ(d["sprache"], "de");
  EXPECT_EQ(d["x"], 1);
  EXPECT_THROW(speichern_dict(daten_, nlohmann::ordered_json::parse(R"({"zoom_prozent": "x"})")), EinstellungsFehler);
  EXPECT_EQ(laden(daten_, ohne_alte()).einstellungen.zoom_prozent, 200);

  const Einstellungen e = aus_dict_fuer_dienst(d, std::string("3"), R"({"engine": "cpu"})", false);
  EXPECT_EQ(e.mikrofon, std::optional<std::string>("3"));
  EXPECT_EQ(e.quorvel_cfg, R"({"engine": "cpu"})");
  EXPECT_FALSE(e.ordner_beobachten);
  EXPECT_EQ(e.ruhe_nach_s, RUHE_NACH_S);
}

TEST_F(NotizEinstellungsDatei, FoldersFromTheEnvironment) {
  testing::EnvRestore env({"QUORVEL_NOTIZEN_DATEN", "APPDATA", "USERPROFILE"});
  ::setenv("QUORVEL_NOTIZEN_DATEN", "/alt/daten", 1);
  EXPECT_EQ(alte_app_datei(), fs::path("/alt/daten/einstellungen.json"));
  ::setenv("QUORVEL_NOTIZEN_DATEN", "", 1);
  ::setenv("APPDATA", "/roaming", 1);
  EXPECT_EQ(alte_app_datei(), fs::path("/roaming/Quorvel Notizen/einstellungen.json"));
  ::unsetenv("APPDATA");
  EXPECT_EQ(alte_app_datei(), std::nullopt);

  ::setenv("USERPROFILE", "/profil", 1);
  Einstellungen e;
  EXPECT_EQ(notizordner(e), fs::path("/profil/Documents/Quorvel Notizen"));
  e.ordner = " \t";
  EXPECT_EQ(notizordner(e), fs::path("/profil/Documents/Quorvel Notizen"));
  e.ordner = "  /eigene Notizen \n";
  EXPECT_EQ(notizordner(e), fs::path("/eigene Notizen"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::einstellungen
