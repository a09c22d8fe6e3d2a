#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/local_time.h"
#include "core/logging.h"
#include "core/schreibsperre.h"
#include "data_folders.h"
#include "log_fang.h"
#include "test_files.h"
#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::anordnung {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

class AnordnungDatei : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    pfad_ = work() / "startseite.json";
    fang_ = std::make_shared<quorvel::testing::LogFang>();
    logging::get("quorvel.startseite").add_handler(fang_);
    // 2026-12-30 01:02:03 UTC, read in the zone the test binary runs in.
    local_time::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1798592523)); });
  }
  void TearDown() override {
    local_time::set_clock({});
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    logging::get("quorvel.startseite").remove_handler(fang_);
    DataFolderTest::TearDown();
  }
  std::vector<std::string> dateien() const {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(work())) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
  }
  std::string stempel() const {
    return "startseite.json.defekt-" + local_time::format(local_time::current(), "%Y%m%d-%H%M%S");
  }

  fs::path pfad_;
  std::shared_ptr<quorvel::testing::LogFang> fang_;
};

TEST_F(AnordnungDatei, FehlendeDateiGibtStandardUndSchreibtNichts) {
  const Geladen g = laden_mit_stand(pfad_);
  EXPECT_EQ(g.daten, Json::parse(R"({"version": 1, "klassen": {}})"));
  EXPECT_FALSE(g.gesperrt);
  EXPECT_TRUE(dateien().empty());
  EXPECT_TRUE(fang_->zeilen().empty());
}

TEST_F(AnordnungDatei, KaputteDateienWerdenBeiseitegelegt) {
  const std::vector<std::string> inhalte{"[1, 2]", "kein json", "{\"a\": \"\xff\"}", "\xEF\xBB\xBF{}", "\"text\""};
  for (const std::string& inhalt : inhalte) {
    fs::remove_all(work());
    fs::create_directories(work());
    write_file(pfad_, inhalt);
    const Geladen g = laden_mit_stand(pfad_);
    EXPECT_EQ(g.daten, standard()) << inhalt;
    EXPECT_FALSE(g.gesperrt);
    EXPECT_EQ(dateien(), std::vector<std::string>{stempel()}) << inhalt;
    EXPECT_EQ(read_file(work() / stempel()), inhalt);
    EXPECT_EQ(fang_->zeilen().back(), "Startseite: kaputte Anordnung beiseitegelegt: " + stempel());
  }
}

TEST_F(AnordnungDatei, ZweimalInDerselbenSekundeUeberschreibtNichts) {
  write_file(pfad_, "erstes");
  laden(pfad_);
  write_file(pfad_, "zweites");
  laden(pfad_);
  EXPECT_EQ(read_file(work() / stempel()), "erstes");
  EXPECT_EQ(read_file(work() / (stempel() + "-2")), "zweites");
  EXPECT_FALSE(fs::exists(pfad_));
}

TEST_F(AnordnungDatei, BeiseitelegenScheitertDateiBleibtGesperrt) {
  write_file(pfad_, "kaputt");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  const Geladen g = laden_mit_stand(pfad_);
  EXPECT_EQ(g.daten, standard());
  EXPECT_TRUE(g.gesperrt);
  EXPECT_EQ(read_file(pfad_), "kaputt");
  EXPECT_EQ(fang_->zeilen().back().rfind("Startseite: kaputte Anordnung nicht beiseitegelegt", 0), 0u);
  EXPECT_FALSE(beiseite_legen(pfad_));

  file_ops::set_fault_injector({});
  EXPECT_TRUE(beiseite_legen(pfad_));
  EXPECT_EQ(dateien(), std::vector<std::string>{stempel()});
  EXPECT_TRUE(beiseite_legen(pfad_));
}

TEST_F(AnordnungDatei, UnlesbareDateiBleibtUnberuehrt) {
  fs::create_directories(pfad_);  // a folder at the file's place cannot be read
  const Geladen g = laden_mit_stand(pfad_);
  EXPECT_EQ(g.daten, standard());
  EXPECT_TRUE(g.gesperrt);
  EXPECT_TRUE(fs::is_directory(pfad_));
  EXPECT_EQ(fang_->zeilen().back().rfind("Startseite: Anordnung nicht lesbar", 0), 0u);
}

TEST_F(AnordnungDatei, LeeresObjektWirdMarkiertAberNichtGeschrieben) {
  write_file(pfad_, "{}");
  const Json d = laden(pfad_);
  EXPECT_EQ(d.dump(), R"({"klassen":{},"umstellungen":["aktivitaet-nicht-standard-2026-11-23"]})");
  EXPECT_EQ(read_file(pfad_), "{}");
}

TEST_F(AnordnungDatei, FremderSchluesselUeberlebtJedenSchritt) {
  write_file(pfad_, R"({"zukunft": {"a": [1, "ü"]}, "klassen": [1], "version": 7})");
  Json d = laden(pfad_);
  EXPECT_EQ(d["klassen"], Json::object());
  d = setzen(d, "breit", entfernen(standard_liste(), "handy"));
  d = zuruecksetzen(d, "breit");
  speichern(pfad_, d);
  const Json wieder = laden(pfad_);
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : wieder.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"zukunft", "klassen", "version", "umstellungen"}));
  EXPECT_EQ(wieder["zukunft"], Json::parse(R"({"a": [1, "ü"]})"));
  EXPECT_EQ(wieder["version"], 7);
  EXPECT_EQ(wieder["klassen"], Json::object());
}

TEST_F(AnordnungDatei, GoldeneDatei) {
  const Json d = Json::parse(R"({"version": 1, "klassen": {"mittel": [
      {"id": "rang", "zone": "rechts", "sichtbar": false, "groesse": "gross"}]},
      "zukunft": "Grüße", "leer": {}, "nichts": [], "zahl": 1.5, "fehlt": null,
      "umstellungen": ["aktivitaet-nicht-standard-2026-11-23"]})");
  speichern(pfad_, d);
  EXPECT_EQ(read_file(pfad_),
            "{\n"
            " \"version\": 1,\n"
            " \"klassen\": {\n"
            "  \"mittel\": [\n"
            "   {\n"
            "    \"id\": \"rang\",\n"
            "    \"zone\": \"rechts\",\n"
            "    \"sichtbar\": false,\n"
            "    \"groesse\": \"gross\"\n"
            "   }\n"
            "  ]\n"
            " },\n"
            " \"zukunft\": \"Grüße\",\n"
            " \"leer\": {},\n"
            " \"nichts\": [],\n"
            " \"zahl\": 1.5,\n"
            " \"fehlt\": null,\n"
            " \"umstellungen\": [\n"
            "  \"aktivitaet-nicht-standard-2026-11-23\"\n"
            " ]\n"
            "}");
  EXPECT_EQ(laden(pfad_), d);
  EXPECT_EQ(dateien(), std::vector<std::string>{"startseite.json"});
}

TEST_F(AnordnungDatei, SpeichernLegtOrdnerAn) {
  const fs::path tief = work() / "a" / "b" / "startseite.json";
  speichern(tief, standard());
  EXPECT_EQ(laden(tief), migrieren(standard()));
}

TEST_F(AnordnungDatei, FehlgeschlagenesSpeichernLaesstAltesUndKeinTeilstueck) {
  speichern(pfad_, standard());
  const std::string vorher = read_file(pfad_);
  for (atomic_file::Step schritt : {atomic_file::Step::Create, atomic_file::Step::Write, atomic_file::Step::Flush,
                                    atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
    try {
      speichern(pfad_, setzen(standard(), "mittel", Json::array()));
      ADD_FAILURE() << "kein Fehler";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    }
    EXPECT_EQ(read_file(pfad_), vorher);
    EXPECT_EQ(dateien(), std::vector<std::string>{"startseite.json"});
  }
}

TEST_F(AnordnungDatei, SchreibsperreReichtDurch) {
  const auto echte = schreibsperre::geschuetzte();
  if (echte.empty()) GTEST_SKIP() << "write lock not armed";
  EXPECT_THROW(speichern(echte.front() / "startseite.json", standard()), schreibsperre::SperreVerletzt);
}

TEST_F(AnordnungDatei, SetzenBehaeltFremdesUndVersion) {
  Json d = Json::parse(R"({"version": 5, "klassen": {"mittel": [
      {"id": "neu-block", "zone": "links"}, "text", 7, {"id": "rang"}, {"zone": "x"}]},
      "anderes": [1, 2]})");
  const Json vorher = d;
  const Json neu = setzen(d, "mittel", standard_liste());
  EXPECT_EQ(d, vorher);
  EXPECT_EQ(neu["version"], 5);
  const Json& liste = neu["klassen"]["mittel"];
  ASSERT_EQ(liste.size(), 11u);
  EXPECT_EQ(liste[9], Json::parse(R"({"id": "neu-block", "zone": "links"})"));
  EXPECT_EQ(liste[10], Json::parse(R"({"zone": "x"})"));
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : neu.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"version", "klassen", "anderes", "umstellungen"}));

  for (const Json& version : {Json(0), Json(1.5), Json("1"), Json(true), Json()}) {
    d["version"] = version;
    EXPECT_EQ(setzen(d, "mittel", Json::array())["version"], 1) << version.dump();
  }
}

TEST_F(AnordnungDatei, SetzenUnbekannteKlasse) {
  const Json d = standard();
  try {
    setzen(d, "riesig", Json::array());
    ADD_FAILURE();
  } catch (const AnordnungsFehler& e) {
    EXPECT_STREQ(e.what(), "unbekannte Größenklasse: 'riesig'");
  }
}

TEST_F(AnordnungDatei, Zuruecksetzen) {
  Json d = setzen(standard(), "mittel", entfernen(standard_liste(), "handy"));
  d = setzen(d, "breit", entfernen(standard_liste(), "handy"));
  d["klassen"]["breit"].push_back(Json{{"id", "neu-block"}});
  const Json z = zuruecksetzen(d, "mittel");
  EXPECT_FALSE(z["klassen"].contains("mittel"));
  Json breit = standard_liste();
  breit.push_back(Json{{"id", "neu-block"}});
  EXPECT_EQ(zuruecksetzen(d, "breit")["klassen"]["breit"], breit);
  EXPECT_EQ(zuruecksetzen(d, "schmal"), d);
  const Json ohne_karte = Json::parse(R"({"klassen": [1]})");
  EXPECT_EQ(zuruecksetzen(ohne_karte, "mittel"), ohne_karte);
  EXPECT_EQ(zuruecksetzen(Json(3), "mittel"), standard());
}

}  // namespace
}  // namespace quorvel::startseite::anordnung
