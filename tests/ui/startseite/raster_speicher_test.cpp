#include <gtest/gtest.h>

#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

const std::string ZS(ZEILEN_SCHLUESSEL);

TEST(RasterSpeicher, ZeilenFuer) {
  EXPECT_EQ(zeilen_fuer(Json::object(), "mittel"), 16);
  const Json d = Json::parse(R"({"raster_zeilen": {"mittel": 24, "a": 100, "b": true, "c": "24", "d": 7.4,
                                                    "e": 23.5, "f": 7.5}})");
  const std::vector<std::pair<std::string, long long>> faelle{{"mittel", 24}, {"schmal", 16}, {"a", 16}, {"b", 16},
                                                              {"c", 16},      {"d", 16},      {"e", 24}, {"f", 8}};
  for (const auto& [klasse, zeilen] : faelle) EXPECT_EQ(zeilen_fuer(d, klasse), zeilen) << klasse;
  EXPECT_EQ(zeilen_fuer(Json::parse(R"({"raster_zeilen": [24]})"), "mittel"), 16);
  EXPECT_EQ(zeilen_fuer(Json::array(), "mittel"), 16);
}

TEST(RasterSpeicher, RasterFuerOhneBrauchbaresRaster) {
  EXPECT_EQ(raster_fuer(Json::parse(R"({"raster": {"riesig": []}})"), "riesig"), std::nullopt);
  EXPECT_EQ(raster_fuer(Json::array(), "mittel"), std::nullopt);
  EXPECT_EQ(raster_fuer(Json::parse(R"({"raster": [[]]})"), "mittel"), std::nullopt);
  EXPECT_EQ(raster_fuer(Json::parse(R"({"raster": {"mittel": {}}})"), "mittel"), std::nullopt);
  EXPECT_EQ(raster_fuer(Json::parse(R"({"raster": {}})"), "mittel"), std::nullopt);
}

TEST(RasterSpeicher, RasterFuerNormalisiertInSeinerZeilenzahl) {
  Json d = Json::object();
  d["raster"]["mittel"] = standard_raster("mittel", 24);
  d["raster"]["mittel"].push_back(Json{{"id", "wetter"}, {"x", 0}});
  d[ZS]["mittel"] = 24;
  EXPECT_EQ(raster_fuer(d, "mittel"), normalisieren(standard_raster("mittel", 24), "mittel", 24));
}

TEST(RasterSpeicher, SetzenMerktZeilenzahl) {
  Json d = Json::parse(R"({"raster_zeilen": {"mittel": 24, "breit": 20}})");
  const Json vorher = d;
  const Json a = setzen(d, "mittel", standard_raster("mittel"), 16);
  EXPECT_EQ(d, vorher);
  EXPECT_EQ(a[ZS], Json::parse(R"({"breit": 20})"));
  EXPECT_FALSE(setzen(a, "breit", standard_raster("breit"), 16).contains(ZS));

  const Json b = setzen(Json::object(), "mittel", standard_raster("mittel", 24), 24);
  EXPECT_EQ(b[ZS], Json::parse(R"({"mittel": 24})"));
  EXPECT_EQ(b["raster"]["mittel"], normalisieren(standard_raster("mittel", 24), "mittel", 24));
  EXPECT_EQ(setzen(Json::parse(R"({"raster_zeilen": [1]})"), "mittel", Json::array(), 30)[ZS],
            Json::parse(R"({"mittel": 30})"));
  // Two hundred rows are no valid count: the grid is taken as 16 rows.
  const Json c = setzen(Json::object(), "mittel", Json::array(), 200);
  EXPECT_FALSE(c.contains(ZS));
  EXPECT_EQ(c["raster"]["mittel"], standard_raster("mittel"));
}

TEST(RasterSpeicher, SetzenBehaeltFremdesDesAltenRasters) {
  Json d = Json::object();
  d["raster"]["mittel"] = Json::parse(R"([{"id": "wetter", "x": 1}, 5, {"id": "rang"}])");
  Json neu_liste = standard_raster("mittel");
  neu_liste.push_back(Json{{"id", "mond"}});
  const Json r = setzen(d, "mittel", neu_liste)["raster"]["mittel"];
  ASSERT_EQ(r.size(), 15u);
  EXPECT_EQ(r[14], Json::parse(R"({"id": "wetter", "x": 1})"));
}

TEST(RasterSpeicher, SetzenAufLeererUndVersion) {
  const Json neu = setzen(Json("kaputt"), "schmal", Json::array());
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : neu.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"version", "klassen", "raster", "umstellungen"}));
  EXPECT_EQ(neu["version"], 2);
  EXPECT_EQ(neu["klassen"], Json::object());
  EXPECT_TRUE(anordnung::migriert(neu));
  const std::vector<std::pair<Json, Json>> versionen{{3, 3}, {1, 2}, {"3", 2}, {true, 2}, {2.5, 2}};
  for (const auto& [gespeichert, erwartet] : versionen) {
    EXPECT_EQ(setzen(Json{{"version", gespeichert}}, "mittel", Json::array())["version"], erwartet);
  }
}

TEST(RasterSpeicher, SetzenUnbekannteKlasse) {
  try {
    setzen(Json::object(), "riesig", Json::array());
    ADD_FAILURE();
  } catch (const RasterFehler& e) {
    EXPECT_STREQ(e.what(), "unbekannte Größenklasse: 'riesig'");
  }
}

TEST(RasterSpeicher, Entfernen) {
  Json d = setzen(Json::object(), "mittel", Json::array(), 24);
  d = setzen(d, "breit", Json::array());
  d["raster"]["mittel"].push_back(Json{{"id", "wetter"}});
  const Json vorher = d;
  const Json ohne = entfernen(d, "mittel");
  EXPECT_EQ(d, vorher);
  EXPECT_FALSE(ohne["raster"].contains("mittel"));
  EXPECT_TRUE(ohne["raster"].contains("breit"));
  EXPECT_FALSE(ohne.contains(ZS));
  EXPECT_EQ(ohne["version"], d["version"]);
  EXPECT_EQ(entfernen(ohne, "schmal"), ohne);
  EXPECT_EQ(entfernen(Json::parse(R"({"raster_zeilen": "x"})"), "mittel"), Json::parse(R"({"raster_zeilen": "x"})"));
}

TEST(RasterSpeicher, Kennung) {
  const Json a = Json::parse(R"([{"id": "rang", "x": 5.5, "y": 1, "w": 3, "h": 2, "sichtbar": true},
                                 {"id": "kugel", "x": 0, "y": 0, "w": 4, "h": 3, "sichtbar": true}])");
  const Json b = Json::parse(R"([{"id": "kugel", "x": 0, "y": 0, "w": 4, "h": 3, "sichtbar": true},
                                 {"id": "rang", "x": 6, "y": 1, "w": 3, "h": 2, "sichtbar": true}])");
  EXPECT_EQ(intern::_kennung(a), intern::_kennung(b));
  Json ohne_sichtbar = b;
  ohne_sichtbar[0].erase("sichtbar");
  EXPECT_NE(intern::_kennung(ohne_sichtbar), intern::_kennung(b));
  Json mit_zahl = b;
  mit_zahl.push_back(3);
  EXPECT_TRUE(intern::_kennung(mit_zahl).empty());
}

TEST(RasterUmstellung, WarAlteVorgabe) {
  Json alt = intern::_alte_vorgabe("mittel");
  EXPECT_TRUE(war_alte_vorgabe(alt, "mittel"));
  Json rueckwaerts = Json::array();
  for (auto it = alt.rbegin(); it != alt.rend(); ++it) rueckwaerts.push_back(*it);
  EXPECT_TRUE(war_alte_vorgabe(rueckwaerts, "mittel"));
  Json mit_fremdem = alt;
  mit_fremdem.push_back(Json{{"id", "wetter"}});
  mit_fremdem.push_back("text");
  EXPECT_TRUE(war_alte_vorgabe(mit_fremdem, "mittel"));
  Json komma = alt;
  komma[0]["x"] = 6.0;
  EXPECT_TRUE(war_alte_vorgabe(komma, "mittel"));
  Json versteckt = alt;
  versteckt[5]["sichtbar"] = false;
  EXPECT_FALSE(war_alte_vorgabe(versteckt, "mittel"));
  Json mit_karte = alt;
  mit_karte.push_back(Json::parse(R"({"id":"tagesziel","x":18,"y":8,"w":6,"h":3,"sichtbar":false})"));
  EXPECT_FALSE(war_alte_vorgabe(mit_karte, "mittel"));
  EXPECT_FALSE(war_alte_vorgabe(Json::object(), "mittel"));
  EXPECT_FALSE(war_alte_vorgabe(intern::_alte_vorgabe("schmal"), "breit"));
  EXPECT_TRUE(war_alte_vorgabe(intern::_alte_vorgabe("schmal"), "schmal"));
}

TEST(RasterUmstellung, Migrieren) {
  const Json alt = intern::_alte_vorgabe("mittel");
  Json d = Json::object();
  d["raster"]["mittel"] = alt;
  d["klassen"] = Json::object();
  migrieren(d);
  EXPECT_EQ(d["raster"], Json::object());

  Json fremd = alt;
  fremd.insert(fremd.begin() + 2, Json{{"id", "wetter"}});
  fremd.push_back(7);
  Json e = Json::object();
  e["raster"]["mittel"] = fremd;
  migrieren(e);
  Json erwartet = normalisieren(standard_raster("mittel"), "mittel");
  erwartet.push_back(Json{{"id", "wetter"}});
  erwartet.push_back(7);
  EXPECT_EQ(e["raster"]["mittel"], erwartet);

  Json geaendert = alt;
  geaendert[0]["w"] = 11;
  Json bleibt = Json::object();
  bleibt["raster"]["mittel"] = geaendert;
  bleibt["raster"]["riesig"] = alt;
  bleibt["raster"]["breit"] = alt;
  bleibt[ZS]["breit"] = 24;
  const Json vorher = bleibt;
  migrieren(bleibt);
  EXPECT_EQ(bleibt, vorher);

  for (const Json& ohne : {Json::object(), Json::parse(R"({"raster": [1]})")}) {
    Json kopie = ohne;
    migrieren(kopie);
    EXPECT_EQ(kopie, ohne);
  }
}

}  // namespace
}  // namespace quorvel::startseite::raster
