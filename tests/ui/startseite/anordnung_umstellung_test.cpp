#include <gtest/gtest.h>

#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::anordnung {
namespace {

const std::string MARKE(MARKE_AKTIVITAET);

Json mit_klasse(const std::string& klasse, const Json& liste) {
  Json d = standard();
  d["klassen"][klasse] = liste;
  return d;
}

TEST(AnordnungUmstellung, StandardUndAlterStandard) {
  const Json s = standard_liste();
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(s[6], Json::parse(R"({"id":"aktivitaet","zone":"rechts","sichtbar":false,"groesse":"gross"})"));
  const Json alt = intern::_alt_standard_liste();
  EXPECT_EQ(alt[5], Json::parse(R"({"id":"aktivitaet","zone":"rechts","sichtbar":true,"groesse":"gross"})"));
  EXPECT_EQ(alt[6]["id"], "umwandler");
  Json kopie = standard_liste();
  kopie[0]["zone"] = "rechts";
  EXPECT_EQ(standard_liste(), s);
}

TEST(AnordnungUmstellung, AlterStandardWirdEntferntMitFremdemErsetzt) {
  const Json alt = intern::_alt_standard_liste();
  const Json ergebnis = migrieren(mit_klasse("mittel", alt));
  EXPECT_FALSE(ergebnis["klassen"].contains("mittel"));
  EXPECT_EQ(anordnung_fuer(ergebnis, "mittel")[6]["sichtbar"], false);
  EXPECT_EQ(ergebnis[std::string(MARKE_SCHLUESSEL)], Json::array({MARKE}));

  for (const Json& fremd : {Json{{"id", "wetter"}}, Json("text"), Json(4)}) {
    Json mit = alt;
    mit.insert(mit.begin() + 3, fremd);
    Json erwartet = standard_liste();
    erwartet.push_back(fremd);
    EXPECT_EQ(migrieren(mit_klasse("breit", mit))["klassen"]["breit"], erwartet) << fremd.dump();
  }
  // A class name outside the three counts like any other.
  EXPECT_FALSE(migrieren(mit_klasse("riesig", alt))["klassen"].contains("riesig"));
}

TEST(AnordnungUmstellung, VeraenderteListenBleiben) {
  const Json alt = intern::_alt_standard_liste();
  std::vector<Json> varianten;
  varianten.push_back(groesse_setzen(alt, "rang", "klein"));
  Json versteckt = alt;
  versteckt[5]["sichtbar"] = false;
  varianten.push_back(versteckt);
  Json getauscht = alt;
  std::swap(getauscht[0], getauscht[1]);
  varianten.push_back(getauscht);
  Json kuerzer = alt;
  kuerzer.erase(2);
  varianten.push_back(kuerzer);
  Json ohne_groesse = alt;
  for (Json& e : ohne_groesse) e.erase("groesse");
  varianten.push_back(ohne_groesse);
  varianten.push_back(Json::object());
  for (const Json& v : varianten) {
    EXPECT_EQ(migrieren(mit_klasse("mittel", v))["klassen"]["mittel"], v) << v.dump();
  }
}

TEST(AnordnungUmstellung, ZusatzschluesselUndAndereReihenfolgeZaehlenAlsAlt) {
  Json alt = Json::array();
  for (const Json& e : intern::_alt_standard_liste()) {
    Json u = Json::object();
    u["groesse"] = e["groesse"];
    u["farbe"] = "blau";
    u["sichtbar"] = e["sichtbar"];
    u["zone"] = e["zone"];
    u["id"] = e["id"];
    alt.push_back(u);
  }
  EXPECT_FALSE(migrieren(mit_klasse("schmal", alt))["klassen"].contains("schmal"));
}

TEST(AnordnungUmstellung, MarkeLaeuftNurEinmal) {
  Json d = mit_klasse("mittel", intern::_alt_standard_liste());
  d[std::string(MARKE_SCHLUESSEL)] = Json::array({"andere", MARKE});
  EXPECT_EQ(migrieren(d), d);

  d[std::string(MARKE_SCHLUESSEL)] = Json::array({"andere"});
  EXPECT_EQ(migrieren(d)[std::string(MARKE_SCHLUESSEL)], Json::array({"andere", MARKE}));
  d[std::string(MARKE_SCHLUESSEL)] = MARKE;
  EXPECT_FALSE(migriert(d));
  EXPECT_EQ(migrieren(d)[std::string(MARKE_SCHLUESSEL)], Json::array({MARKE}));

  Json markiert = Json::object();
  marke_setzen(markiert);
  marke_setzen(markiert);
  EXPECT_EQ(markiert, Json::parse(R"({"umstellungen": ["aktivitaet-nicht-standard-2026-11-23"]})"));
  EXPECT_FALSE(migriert(Json::array({MARKE})));
}

TEST(AnordnungUmstellung, OhneKlassenOderKeineKarte) {
  const Json d = Json::parse(R"({"zukunft": 1})");
  const Json vorher = d;
  EXPECT_EQ(migrieren(d), Json::parse(R"({"zukunft": 1, "umstellungen": ["aktivitaet-nicht-standard-2026-11-23"]})"));
  EXPECT_EQ(d, vorher);
  Json erwartet = standard();
  marke_setzen(erwartet);
  EXPECT_EQ(migrieren(Json::array()), erwartet);
}

TEST(AnordnungUmstellung, RasterUnterDerselbenMarke) {
  Json d = standard();
  d["raster"] = Json::object();
  d["raster"]["mittel"] = raster::intern::_alte_vorgabe("mittel");
  const Json neu = migrieren(d);
  EXPECT_EQ(neu["raster"], Json::object());
  marke_setzen(d);
  EXPECT_EQ(migrieren(d)["raster"], d["raster"]);
}

}  // namespace
}  // namespace quorvel::startseite::anordnung
