#include "notes/dashboard/einstellungen.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "data_folders.h"
#include "notes/sprachnotizen/einstellungen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace quorvel::notiz_dashboard {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void schreiben(const fs::path& p, const std::string& inhalt) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << inhalt;
}

Json feld(const Json& roh_feld_wert, const char* name, const Json& basis = Json()) {
  Json roh = Json::object();
  roh[name] = roh_feld_wert;
  return einstellungen_klemmen(roh, basis).at(name);
}

TEST(DashboardEinstellungen, EmptyInputIsTheDefaultsWithTheirTypes) {
  const Json e = einstellungen_klemmen(Json::object());
  EXPECT_EQ(e, vorgaben());
  ASSERT_EQ(e.size(), 34u);
  EXPECT_TRUE(e["stille_ende_s"].is_number_float());
  EXPECT_TRUE(e["ton_lautstaerke"].is_number_float());
  EXPECT_TRUE(e["hoechstdauer_s"].is_number_integer());
  EXPECT_TRUE(e["mikrofone_max"].is_number_integer());
  EXPECT_TRUE(e["zoom_prozent"].is_number_integer());
  EXPECT_EQ(e.begin().key(), "weckwort_an");
  EXPECT_EQ((--e.end()).key(), "anheften_hinweis_gesehen");
  for (const Json& kein_objekt : {Json(), Json::array({1}), Json("text"), Json(3)}) {
    EXPECT_EQ(einstellungen_klemmen(kein_objekt), vorgaben());
  }
  Json basis = vorgaben();
  basis["sprache"] = "fr";
  EXPECT_EQ(einstellungen_klemmen(Json("x"), basis)["sprache"], "fr");
}

struct FeldFall {
  const char* name;
  Json roh;
  Json erwartet;
  Json basis_wert = Json();  // when given, the base record holds it for the field
};

class DashboardEinstellungFeld : public ::testing::TestWithParam<FeldFall> {};

TEST_P(DashboardEinstellungFeld, ClampsByItsGroup) {
  const FeldFall& f = GetParam();
  Json basis;
  if (!f.basis_wert.is_null()) {
    basis = vorgaben();
    basis[f.name] = f.basis_wert;
  }
  const Json ist = feld(f.roh, f.name, basis);
  EXPECT_EQ(ist, f.erwartet) << f.name << " " << f.roh.dump();
  EXPECT_EQ(ist.type(), f.erwartet.type()) << f.name << " " << f.roh.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Tabelle, DashboardEinstellungFeld,
    ::testing::Values(
        FeldFall{"stille_ende_s", "abc", 5.0}, FeldFall{"stille_ende_s", "abc", 7.5, 7.5},
        FeldFall{"stille_ende_s", "0.1", 0.5}, FeldFall{"stille_ende_s", 45, 30.0},
        FeldFall{"stille_ende_s", " 7 ", 7.0}, FeldFall{"stille_ende_s", "nan", 5.0},
        FeldFall{"stille_ende_s", "-Infinity", 9.0, 9.0}, FeldFall{"stille_ende_s", true, 1.0},
        FeldFall{"hoechstdauer_s", 5, 10}, FeldFall{"hoechstdauer_s", 99999, 3600},
        FeldFall{"hoechstdauer_s", 300.9, 300}, FeldFall{"mikrofone_max", 0, 1}, FeldFall{"mikrofone_max", 9, 6},
        FeldFall{"mikrofone_max", "x", 4, 2}, FeldFall{"ton_lautstaerke", 1.5, 1.0},
        FeldFall{"ton_lautstaerke", nullptr, 0.25, 0.25}, FeldFall{"mikrofon_modus", "bestes", "BesteZwei"},
        FeldFall{"mikrofon_modus", "Fest", "Fest"}, FeldFall{"mikrofon_modus", "x", "BesteZwei", "Bestes"},
        FeldFall{"erkennung", "groq", "Lokal"}, FeldFall{"titel_ki", "Groq", "Groq"},
        FeldFall{"sprache", "  en ", "en"}, FeldFall{"sprache", "   ", "de"}, FeldFall{"sprache", "   ", "it", "it"},
        FeldFall{"sprache", nullptr, "de", ""}, FeldFall{"mikrofon_fest", "  ", nullptr},
        FeldFall{"ordner", "\xC2\xA0/m\xC3\xB6p\t", "/m\xC3\xB6p"}, FeldFall{"ordner", 12, "12"},
        FeldFall{"prio_farben", Json::array({4, 5}), Json::array({0, 1, 2})},
        FeldFall{"prio_farben", Json::array({4, 5}), Json::array({3, 3, 3}), Json::array({3, 3, 3})},
        FeldFall{"prio_farben", Json::array({9, -1, "3"}), Json::array({7, 0, 3})},
        FeldFall{"prio_farben", Json::array({"a", 2.7, true}), Json::array({0, 2, 1})},
        FeldFall{"zoom_prozent", 84.5, 80}, FeldFall{"zoom_prozent", 84.6, 90}, FeldFall{"zoom_prozent", 85, 90},
        FeldFall{"zoom_prozent", 15, 70}, FeldFall{"zoom_prozent", 1000, 200}, FeldFall{"zoom_prozent", "abc", 100},
        FeldFall{"autostart", "false", true}, FeldFall{"autostart", 0, false}, FeldFall{"autostart", nullptr, false},
        FeldFall{"bewegung_an", Json::array(), false},
        FeldFall{"lage_haupt", Json{{"x", -8}, {"y", 0}, {"breite", 0}, {"hoehe", 500}, {"extra", 1}},
                 Json{{"x", -8}, {"y", 0}, {"breite", 1}, {"hoehe", 500}, {"maximiert", false}}},
        FeldFall{"lage_popout", Json{{"x", " 3 "}, {"y", 2.9}, {"breite", true}, {"hoehe", 9}, {"maximiert", "ja"}},
                 Json{{"x", 3}, {"y", 2}, {"breite", 1}, {"hoehe", 9}, {"maximiert", true}}},
        FeldFall{"lage_haupt", Json{{"x", 1}, {"breite", 5}, {"hoehe", 5}}, nullptr,
                 Json{{"x", 1}, {"y", 1}, {"breite", 5}, {"hoehe", 5}, {"maximiert", false}}},
        FeldFall{"lage_haupt", Json{{"x", 1}, {"y", 1}, {"breite", "abc"}, {"hoehe", 5}}, nullptr},
        FeldFall{"lage_haupt", Json{{"x", 1}, {"y", "12.5"}, {"breite", 2}, {"hoehe", 5}}, nullptr}));

TEST(DashboardEinstellungen, UnknownFieldsKeepValueAndStandAfterTheKnownOnes) {
  Json basis = einstellungen_klemmen(Json{{"aus_basis", 1}});
  const Json e = einstellungen_klemmen(Json{{"neu", Json::array({1, "a"})}, {"aus_basis", 2}, {"sprache", "en"}}, basis);
  std::vector<std::string> schluessel;
  for (auto it = e.begin(); it != e.end(); ++it) schluessel.push_back(it.key());
  ASSERT_EQ(schluessel.size(), 36u);
  EXPECT_EQ(schluessel[33], "anheften_hinweis_gesehen");
  EXPECT_EQ(schluessel[34], "aus_basis");
  EXPECT_EQ(schluessel[35], "neu");
  EXPECT_EQ(e["aus_basis"], 2);
  EXPECT_EQ(e["neu"], Json::array({1, "a"}));
  EXPECT_EQ(basis["aus_basis"], 1) << "the base is never changed";
}

TEST(DashboardEinstellungen, ZoomStepTable) {
  struct Fall {
    long long jetzt, richtung, erwartet;
  };
  for (const Fall& f : {Fall{200, 1, 200}, Fall{70, -1, 70}, Fall{130, 0, 100}, Fall{100, 5, 110}, Fall{100, -3, 90},
                        Fall{75, 1, 90}}) {
    EXPECT_EQ(zoom_schritt(f.jetzt, f.richtung), f.erwartet) << f.jetzt << " " << f.richtung;
  }
  EXPECT_EQ(zoom_klemmen(Json(85.5)), 90);
  EXPECT_EQ(zoom_klemmen(Json(1e300)), 200);
}

class DashboardEinstellungsDatei : public quorvel::testing::DataFolderTest {
 protected:
  fs::path daten() const { return work() / "Sprachnotizen"; }
  fs::path eigen() const { return daten() / "einstellungen.json"; }
  fs::path alt() const { return work() / "alt" / "einstellungen.json"; }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
};

TEST_F(DashboardEinstellungsDatei, UnreadableOwnFileGivesDefaultsAndKaputtAndStaysUntouched) {
  schreiben(alt(), R"({"sprache": "fr"})");
  for (const std::string& inhalt : {std::string("[]"), std::string("\xEF\xBB\xBF{}"), std::string("{nicht json"),
                                   std::string("{\"sprache\": \"\xFF\"}")}) {
    schreiben(eigen(), inhalt);
    const auto g = einstellungen_laden(daten(), alt());
    EXPECT_EQ(g.first, vorgaben()) << inhalt;
    EXPECT_EQ(g.second, "kaputt") << inhalt;
    EXPECT_EQ(lesen(eigen()), inhalt);
  }
  fs::remove(eigen());
  fs::create_directories(eigen());
  EXPECT_EQ(einstellungen_laden(daten(), alt()).second, "kaputt") << "a folder in the file's place";
}

TEST_F(DashboardEinstellungsDatei, OlderFileIsTakenOverOnlyWhileTheOwnOneIsMissing) {
  schreiben(alt(), R"({"sprache": " fr ", "zoom_prozent": 84.6, "alt_feld": true})");
  auto g = einstellungen_laden(daten(), alt());
  EXPECT_EQ(g.second, "uebernommen");
  EXPECT_EQ(g.first["sprache"], "fr");
  EXPECT_EQ(g.first["zoom_prozent"], 90);
  EXPECT_EQ(g.first["alt_feld"], true);
  EXPECT_FALSE(fs::exists(eigen())) << "the load only reads";

  ASSERT_EQ(einstellungen_speichern(daten(), g.first), std::nullopt);
  schreiben(alt(), R"({"sprache": "es"})");
  g = einstellungen_laden(daten(), alt());
  EXPECT_EQ(g.second, std::nullopt);
  EXPECT_EQ(g.first["sprache"], "fr");

  fs::remove(eigen());
  schreiben(alt(), "[1]");
  g = einstellungen_laden(daten(), alt());
  EXPECT_EQ(g.second, std::nullopt);
  EXPECT_EQ(g.first, vorgaben());
  EXPECT_EQ(einstellungen_laden(std::nullopt, alt()).first, vorgaben());
}

TEST_F(DashboardEinstellungsDatei, OlderFileDefaultsToTheRoamingAppDataFolder) {
  EXPECT_EQ(alte_einstellungen_pfad(), appdata() / "Quorvel Notizen" / "einstellungen.json");
  schreiben(appdata() / "Quorvel Notizen" / "einstellungen.json", R"({"autostart": 1})");
  const auto g = einstellungen_laden(daten());
  EXPECT_EQ(g.second, "uebernommen");
  EXPECT_EQ(g.first["autostart"], true);
}

TEST_F(DashboardEinstellungsDatei, SaveWritesTheGoldenBytes) {
  Json e = einstellungen_klemmen(Json{{"sprache", "\xC3\xBC"}, {"fremd", Json::array()}, {"leer", Json::object()}});
  ASSERT_EQ(einstellungen_speichern(daten(), e), std::nullopt);
  const std::string text = lesen(eigen());
  const std::string erwartet =
      "{\n"
      "  \"weckwort_an\": false,\n"
      "  \"stille_ende_s\": 5.0,\n"
      "  \"hoechstdauer_s\": 300,\n"
      "  \"mikrofon_modus\": \"BesteZwei\",\n"
      "  \"mikrofon_fest\": null,\n"
      "  \"mikrofone_max\": 4,\n"
      "  \"ton_ausgabe\": null,\n"
      "  \"ton_lautstaerke\": 0.6,\n"
      "  \"sprache\": \"\xC3\xBC\",\n"
      "  \"erkennung\": \"Lokal\",\n"
      "  \"engine_ordner\": null,\n"
      "  \"modell_haupt\": null,\n"
      "  \"modell_weckwort\": null,\n"
      "  \"titel_ki\": \"Lokal\",\n"
      "  \"titel_adresse\": \"http://127.0.0.1:11434/v1\",\n"
      "  \"titel_modell\": \"qwen2.5:3b-instruct\",\n"
      "  \"groq_erkennung_modell\": \"whisper-large-v3-turbo\",\n"
      "  \"groq_titel_modell\": \"llama-3.1-8b-instant\",\n"
      "  \"ordner\": null,\n"
      "  \"immer_vorne\": false,\n"
      "  \"prio_drei_hoechste\": false,\n"
      "  \"prio_farben\": [\n"
      "    0,\n"
      "    1,\n"
      "    2\n"
      "  ],\n"
      "  \"zoom_prozent\": 100,\n"
      "  \"modell_immer_geladen\": false,\n"
      "  \"bewegung_an\": true,\n"
      "  \"mikrofon_zuletzt\": null,\n"
      "  \"hintergrund\": true,\n"
      "  \"autostart\": false,\n"
      "  \"lage_haupt\": null,\n"
      "  \"lage_popout\": null,\n"
      "  \"willkommen_gesehen\": false,\n"
      "  \"einfuehrung_gesehen\": false,\n"
      "  \"hintergrund_hinweis_gesehen\": false,\n"
      "  \"anheften_hinweis_gesehen\": false,\n"
      "  \"fremd\": [],\n"
      "  \"leer\": {}\n"
      "}";
  EXPECT_EQ(text, erwartet);
  EXPECT_EQ(einstellungen_laden(daten()).first, e) << "what was saved reads back";
  EXPECT_FALSE(fs::exists(daten() / ("einstellungen.json." + std::to_string(::getpid()) + ".neu")));
  EXPECT_EQ(einstellungen_speichern(std::nullopt, e), std::nullopt);
}

TEST_F(DashboardEinstellungsDatei, FailedSaveReturnsTheErrorAndKeepsTheTarget) {
  ASSERT_EQ(einstellungen_speichern(daten(), vorgaben()), std::nullopt);
  const std::string vorher = lesen(eigen());
  for (auto schritt : {atomic_file::Step::Create, atomic_file::Step::Write, atomic_file::Step::Flush,
                       atomic_file::Step::Rename}) {
    atomic_file::set_fault_injector([schritt](atomic_file::Step s, const fs::path&) {
      return s == schritt ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
    const auto fehler = einstellungen_speichern(daten(), einstellungen_klemmen(Json{{"sprache", "en"}}));
    ASSERT_TRUE(fehler.has_value());
    EXPECT_EQ(*fehler, std::make_error_code(std::errc::no_space_on_device).message());
    EXPECT_EQ(lesen(eigen()), vorher);
  }
}

TEST_F(DashboardEinstellungsDatei, SaveOverAnUnreadableFileKeepsItsBytesAside) {
  schreiben(eigen(), "{kaputt");
  ASSERT_EQ(einstellungen_speichern(daten(), vorgaben()), std::nullopt);
  EXPECT_EQ(lesen(daten() / "einstellungen.kaputt-1.json"), "{kaputt");
  EXPECT_EQ(einstellungen_laden(daten()).second, std::nullopt);
  ASSERT_EQ(einstellungen_speichern(daten(), vorgaben()), std::nullopt);
  EXPECT_FALSE(fs::exists(daten() / "einstellungen.kaputt-2.json")) << "a readable file needs no copy";
}

}  // namespace
}  // namespace quorvel::notiz_dashboard

namespace quorvel::notiz_dashboard {
namespace {

// The notes storage reads and writes the same file: each side must read the
// other's file as valid, never as broken.
TEST_F(DashboardEinstellungsDatei, TheNotesStorageAndThisSaveReadEachOthersFile) {
  namespace se = sprachnotizen::einstellungen;
  Json e = einstellungen_klemmen(Json{{"sprache", "en"}, {"hoechstdauer_s", 120.7}, {"zoom_prozent", 130},
                                      {"lage_haupt", Json{{"x", -5}, {"y", 4}, {"breite", 800}, {"hoehe", 600}}},
                                      {"einfuehrung_gesehen", true}});
  ASSERT_EQ(einstellungen_speichern(daten(), e), std::nullopt);
  se::LadenOptionen ohne_alt;
  ohne_alt.alte_datei = std::optional<fs::path>();
  const se::Geladen g = se::laden(daten(), ohne_alt);
  EXPECT_EQ(g.hinweis, std::nullopt);
  EXPECT_EQ(g.einstellungen.sprache, "en");
  EXPECT_EQ(g.einstellungen.hoechstdauer_s, 120);
  EXPECT_EQ(g.einstellungen.zoom_prozent, 130);
  ASSERT_TRUE(g.einstellungen.lage_haupt.has_value());
  EXPECT_EQ(g.einstellungen.lage_haupt->x, -5);
  EXPECT_FALSE(fs::exists(daten() / "einstellungen.kaputt-1.json"));

  se::speichern(g.einstellungen, daten());
  const auto zurueck = einstellungen_laden(daten());
  EXPECT_EQ(zurueck.second, std::nullopt);
  EXPECT_EQ(zurueck.first["sprache"], "en");
  EXPECT_EQ(zurueck.first["hoechstdauer_s"], 120);
  EXPECT_EQ(zurueck.first["einfuehrung_gesehen"], true) << "a field only this side knows survives the other's save";
  EXPECT_EQ(zurueck.first["lage_haupt"], e["lage_haupt"]);
}

}  // namespace
}  // namespace quorvel::notiz_dashboard
