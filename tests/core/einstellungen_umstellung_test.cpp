#include "core/einstellungen_umstellung.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/local_time.h"

namespace quorvel::einstellungen_umstellung {
namespace {

using J = nlohmann::ordered_json;
using Liste = std::vector<std::string>;

class Umstellen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 6, t.tm_mday = 9, t.tm_hour = 12, t.tm_isdst = -1;
    auto fest = std::chrono::system_clock::from_time_t(std::mktime(&t));
    local_time::set_clock([fest] { return fest; });
  }
  void TearDown() override { local_time::set_clock({}); }
  const J vorgaben = J::parse(R"({"cleanup": {"fillers": ["äh", "ähm"]}})");
};

TEST_F(Umstellen, HellWirdDunkelMitAufzeichnung) {
  J daten{{"theme", "light"}};
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"theme", "settings_version"}));
  EXPECT_EQ(daten["theme"], "dark");
  EXPECT_EQ(daten["settings_version"], 1);
  EXPECT_EQ(daten["settings_replaced"]["theme"],
            J::parse(R"({"alt": "light", "neu": "dark", "schritt": "nur-dunkel", "am": "2026-07-09",
                         "hinweis": true, "gezeigt": false})"));
  EXPECT_EQ(daten["settings_replaced"]["theme"].begin().key(), "alt");
  J nochmal = daten;
  EXPECT_TRUE(umstellen(nochmal, vorgaben).empty());
  EXPECT_EQ(nochmal, daten);
}

TEST_F(Umstellen, ZurueckgekehrterWertBehaeltSeineAufzeichnung) {
  J daten{{"theme", "light"}};
  umstellen(daten, vorgaben);
  hinweis_gezeigt(daten, "theme");
  local_time::set_clock([] { return std::chrono::system_clock::now(); });
  daten["theme"] = "light";  // a sync brought it back
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"theme"}));
  EXPECT_EQ(daten["theme"], "dark");
  EXPECT_EQ(daten["settings_replaced"]["theme"]["am"], "2026-07-09");
  EXPECT_EQ(daten["settings_replaced"]["theme"]["gezeigt"], true);
}

TEST_F(Umstellen, NeuereVersionBehaeltAllesAusserAbgeschafftem) {
  J daten{{"settings_version", 5}, {"theme", "light"}, {"sound_theme", "gong"}};
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"sound_theme"}));
  EXPECT_EQ(daten["theme"], "light");
  EXPECT_EQ(daten["sound_theme"], "pop");
  EXPECT_EQ(daten["settings_version"], 5);
  EXPECT_EQ(offene_hinweise(daten).size(), 1u);
  EXPECT_EQ(offene_hinweise(daten)[0]["name"], "Klang");
}

TEST_F(Umstellen, UnlesbareVersionZaehltAlsNull) {
  J daten{{"settings_version", "abc"}};
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"settings_version"}));
  EXPECT_EQ(daten["settings_version"], 1);
  struct Fall {
    J wert;
    long long version;
  };
  for (const Fall& f : {Fall{3, 3}, Fall{2.9, 2}, Fall{" -4 ", -4}, Fall{true, 1}, Fall{nullptr, 0},
                        Fall{"1.5", 0}, Fall{J::array({2}), 0}}) {
    EXPECT_EQ(version_von(J{{"settings_version", f.wert}}), f.version) << f.wert;
  }
}

TEST_F(Umstellen, LeistungsstufeUndIhreFolgen) {
  // The adaptive level's switch stays, in every form that reads as "auto".
  for (const J& automatisch : {J("auto"), J(""), J(nullptr)}) {
    J daten{{"settings_version", 1}, {"perf_level", automatisch}, {"beam_size", 3}};
    EXPECT_EQ(umstellen(daten, vorgaben), Liste{}) << automatisch;
    EXPECT_EQ(daten["perf_level"], automatisch);
    EXPECT_EQ(daten["beam_size"], 3);
  }
  J daten{{"settings_version", 1}, {"perf_level", "light"}};
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"perf_level", "beam_size"}));
  EXPECT_EQ(daten["settings_replaced"]["perf_level"]["hinweis"], true);
  EXPECT_EQ(daten["settings_replaced"]["perf_level"]["schritt"], "stufe-genau");
  EXPECT_EQ(daten["beam_size"], 5);

  J ausgewogen{{"settings_version", 1}, {"perf_level", "balanced"}, {"model_size", "medium"}, {"beam_size", 3}};
  EXPECT_EQ(umstellen(ausgewogen, vorgaben), (Liste{"perf_level", "model_size", "beam_size"}));
  const J& r = ausgewogen["settings_replaced"];
  EXPECT_EQ(r["perf_level"]["hinweis"], true);
  EXPECT_EQ(r["perf_level"]["schritt"], "stufe-ausgewogen");
  EXPECT_EQ(r["model_size"]["schritt"], "stufe-ausgewogen");
  EXPECT_EQ(r["model_size"]["hinweis"], false);
  EXPECT_EQ(r["beam_size"]["alt"], 3);
  EXPECT_EQ(ausgewogen["model_size"], "");
}

TEST_F(Umstellen, ZeichensetzungsStufen) {
  for (const auto& [alt, neu] : std::vector<std::pair<J, J>>{{"5", "4"}, {7, "6"}, {" 3 ", "2"}, {"auto", "auto"}}) {
    J daten{{"settings_version", 1}, {"cleanup", {{"sprosse", alt}}}};
    umstellen(daten, vorgaben);
    EXPECT_EQ(daten["cleanup"]["sprosse"], neu) << alt;
  }
}

TEST_F(Umstellen, GenauigkeitOhneSchluessel) {
  J daten{{"settings_version", 1}, {"accuracy_reduced", true}};
  EXPECT_EQ(umstellen(daten, vorgaben), (Liste{"accuracy_reduced"}));
  EXPECT_EQ(daten["model_size"], "");
  EXPECT_EQ(daten["beam_size"], 5);
  EXPECT_EQ(daten["accuracy_reduced"], false);
  EXPECT_FALSE(daten.contains("settings_replaced"));
}

TEST_F(Umstellen, AlteFuellwoerterWerdenErsetzt) {
  J daten{{"cleanup",
           {{"fillers", {"uh", "äh", "ähh", "ähm", "öhm", "um", "hm", "hmm", "uhm", "er", "erm", "äh"}}}}};
  umstellen(daten, vorgaben);
  EXPECT_EQ(daten["cleanup"]["fillers"], vorgaben["cleanup"]["fillers"]);
  EXPECT_TRUE(offene_hinweise(daten).empty());
  J eigene{{"cleanup", {{"fillers", {"äh", "also"}}}}};
  umstellen(eigene, vorgaben);
  EXPECT_EQ(eigene["cleanup"]["fillers"], J({"äh", "also"}));
}

TEST_F(Umstellen, FehlschlagenderSchrittWirdZurueckgerollt) {
  const std::vector<Schritt> schritte = {{1, "kaputt", [](Umstellung& u) {
                                            u.ersetze({"skin"}, "neu", "test");
                                            u.daten["extra"] = 1;
                                            throw std::runtime_error("Schritt scheitert");
                                          }}};
  J daten{{"skin", "alt"}, {"adaptive_mode", "off"}};
  umstellen(daten, vorgaben, schritte);
  EXPECT_EQ(daten["skin"], "alt");
  EXPECT_FALSE(daten.contains("extra"));
  EXPECT_EQ(daten["settings_version"], 0);  // missing before: written as the old number
  EXPECT_EQ(daten["adaptive_mode"], "auto");  // the guards still ran
  EXPECT_FALSE(daten["settings_replaced"].contains("skin"));
}

TEST_F(Umstellen, SicherheitsnetzHoltVerloreneSchluesselZurueck) {
  const std::vector<Schritt> schritte = {{1, "loescht", [](Umstellung& u) {
                                            u.daten.erase("skin");
                                            u.daten.erase("gruppe");
                                            u.daten["wird_text"] = "x";
                                            u.daten["programme"].erase("winword.exe");
                                          }}};
  J daten = J::parse(R"({"skin": "pC", "gruppe": {"a": 1, "b": {"c": 2}}, "wird_text": {"k": true},
                         "programme": {"winword.exe": "tippen"}})");
  const J vorher = daten;
  Liste aenderungen = umstellen(daten, vorgaben, schritte);
  EXPECT_EQ(aenderungen, (Liste{"wiederhergestellt:skin", "wiederhergestellt:gruppe", "wiederhergestellt:gruppe.a",
                                "wiederhergestellt:gruppe.b", "wiederhergestellt:gruppe.b.c",
                                "wiederhergestellt:wird_text.k", "wiederhergestellt:programme.winword.exe",
                                "settings_version"}));
  EXPECT_EQ(daten["gruppe"], vorher["gruppe"]);
  EXPECT_EQ(daten["wird_text"], vorher["wird_text"]);
  // The key with a dot comes back at its own depth, not as programme.winword.exe.
  EXPECT_EQ(daten["programme"], vorher["programme"]);
  EXPECT_FALSE(daten["programme"].contains("winword"));
}

TEST_F(Umstellen, ZwoelfErsetzungenBehaltenZehnFruehere) {
  J daten{{"sound_theme", "x0"}};
  Umstellung u(daten, vorgaben);
  for (int i = 1; i <= 12; ++i) {
    daten["sound_theme"] = "x" + std::to_string(i);
    u.ersetze({"sound_theme"}, "pop", "klang-gueltig");
  }
  const J& r = daten["settings_replaced"]["sound_theme"];
  EXPECT_EQ(r["alt"], "x12");
  ASSERT_EQ(r["frueher"].size(), 10u);
  EXPECT_EQ(r["frueher"].front(), "x2");
  EXPECT_EQ(r["frueher"].back(), "x11");
}

TEST_F(Umstellen, RecorderGrenzen) {
  J daten{{"a", nullptr}, {"b", 1}, {"c", "text"}};
  Umstellung u(daten, vorgaben);
  u.ersetze({"a"}, 2, "s");
  u.ersetze({"b"}, 1.0, "s");
  u.ersetze({"fehlt"}, 1, "s");
  u.ersetze({"c", "unter"}, 1, "s");
  EXPECT_EQ(u.aenderungen, (Liste{"a"}));
  EXPECT_EQ(daten, (J{{"a", 2}, {"b", 1}, {"c", "text"}}));
}

TEST_F(Umstellen, HinweiseUndZurueckholen) {
  J daten = J::parse(R"({"theme": "light", "cleanup": {"sprosse": "5"}})");
  umstellen(daten, vorgaben);
  daten["settings_replaced"]["eigener.pfad"] = {{"alt", 1}, {"neu", 2}, {"gezeigt", false}};
  J offen = offene_hinweise(daten);
  ASSERT_EQ(offen.size(), 2u);  // the punctuation record asks for no notice
  EXPECT_EQ(offen[0]["schluessel"], "theme");
  EXPECT_EQ(offen[0]["text"],
            "Darstellung: Deine frühere Wahl gibt es nicht mehr. Sie bleibt gespeichert und kommt zurück, "
            "falls die Option wieder da ist.");
  EXPECT_EQ(offen[1]["name"], "eigener.pfad");
  EXPECT_TRUE(hinweis_gezeigt(daten, "theme"));
  EXPECT_FALSE(hinweis_gezeigt(daten, "gibt_es_nicht"));
  EXPECT_EQ(offene_hinweise(daten).size(), 1u);
  EXPECT_TRUE(daten["settings_replaced"].contains("theme"));

  EXPECT_TRUE(wert_zurueckholen(daten, std::string("theme")));
  EXPECT_EQ(daten["theme"], "light");
  EXPECT_FALSE(daten["settings_replaced"].contains("theme"));
  umstellen(daten, vorgaben);
  EXPECT_EQ(daten["theme"], "dark");
  EXPECT_EQ(offene_hinweise(daten).back()["schluessel"], "theme");  // a new record, a new notice

  daten["cleanup"] = "kein objekt";
  const J vorher = daten;
  EXPECT_FALSE(wert_zurueckholen(daten, std::string("cleanup.sprosse")));
  EXPECT_EQ(daten, vorher);
}

TEST_F(Umstellen, ZurueckholenMitPunktImSchluessel) {
  J daten = J::parse(R"({"programme": {"winword.exe": "x"}, "settings_replaced":
                         {"programme.winword.exe": {"alt": "tippen", "neu": "x"}}})");
  EXPECT_TRUE(wert_zurueckholen(daten, std::string("programme.winword.exe")));
  EXPECT_EQ(daten["programme"], (J{{"winword.exe", "tippen"}}));
  EXPECT_TRUE(daten["settings_replaced"].empty());
}

TEST_F(Umstellen, ErsetztDasKeinObjektIst) {
  J daten{{"settings_version", 1}, {"settings_replaced", "kaputt"}, {"adaptive_mode", "off"}};
  EXPECT_TRUE(offene_hinweise(daten).empty());
  EXPECT_FALSE(hinweis_gezeigt(daten, "adaptive_mode"));
  umstellen(daten, vorgaben);
  EXPECT_TRUE(daten["settings_replaced"].is_object());
  EXPECT_EQ(offene_hinweise(daten).size(), 1u);
}

}  // namespace
}  // namespace quorvel::einstellungen_umstellung
