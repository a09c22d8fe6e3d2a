#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::anordnung {
namespace {

// The ids of a zone in the layout's order, hidden ones marked with "-".
std::vector<std::string> zone(const Json& liste, const std::string& z) {
  std::vector<std::string> ids;
  for (const Json& e : liste) {
    if (e["zone"] != z) continue;
    ids.push_back((e["sichtbar"] == true ? "" : "-") + e["id"].get<std::string>());
  }
  return ids;
}

using Ids = std::vector<std::string>;

std::string fehler_von(const std::function<void()>& schritt) {
  try {
    schritt();
  } catch (const AnordnungsFehler& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

TEST(AnordnungBearbeiten, StandardIstNormalisierteLeereListe) {
  const Json standard = standard_liste();
  ASSERT_EQ(standard.size(), 9u);
  EXPECT_EQ(zone(standard, "links"), (Ids{"woerter", "handy", "auslastung", "kopftraining"}));
  EXPECT_EQ(zone(standard, "rechts"), (Ids{"rang", "umwandler", "-aktivitaet"}));
  EXPECT_EQ(zone(standard, "unten"), (Ids{"duell", "diktat"}));
  for (const Json& unbrauchbar : {Json::array(), Json::object(), Json(3), Json()}) {
    EXPECT_EQ(normalisieren(unbrauchbar), standard);
  }
  EXPECT_EQ(normalisieren(standard), standard);
}

TEST(AnordnungBearbeiten, NormalisierenRepariertEintraege) {
  const Json liste = Json::parse(R"([
    {"id": "diktat", "sichtbar": false},
    {"id": "handy", "sichtbar": false, "extra": 1},
    {"id": "handy", "sichtbar": true},
    {"id": "rang", "zone": "unten", "groesse": "mittel"},
    {"id": "woerter", "groesse": "gross"},
    {"id": "auslastung", "sichtbar": "nein"},
    {"id": "kopftraining", "sichtbar": 0},
    {"id": "wetter"}, {"zone": "links"}, "text", 5
  ])");
  const Json n = normalisieren(liste);
  EXPECT_EQ(zone(n, "unten"), (Ids{"diktat", "duell"}));
  EXPECT_EQ(zone(n, "links"), (Ids{"woerter", "auslastung", "kopftraining", "-handy"}));
  EXPECT_EQ(n[intern::_finde(n, "rang")], Json::parse(R"({"id":"rang","zone":"rechts","sichtbar":true,"groesse":"gross"})"));
  EXPECT_EQ(n[intern::_finde(n, "woerter")]["groesse"], "");
  EXPECT_EQ(n[intern::_finde(n, "handy")].size(), 4u);
  EXPECT_EQ(n.size(), 9u);
}

TEST(AnordnungBearbeiten, Verschieben) {
  const Json s = standard_liste();
  EXPECT_EQ(zone(verschieben(s, "umwandler", "links", 0), "links"),
            (Ids{"woerter", "handy", "auslastung", "umwandler", "kopftraining"}));
  const Json r = verschieben(s, "rang", "links", 99);
  EXPECT_EQ(zone(r, "links"), (Ids{"woerter", "handy", "auslastung", "rang", "kopftraining"}));
  EXPECT_EQ(zone(r, "rechts"), (Ids{"umwandler", "-aktivitaet"}));
  EXPECT_EQ(zone(verschieben(s, "aktivitaet", "rechts", 0), "rechts"), (Ids{"aktivitaet", "rang", "umwandler"}));
  EXPECT_EQ(verschieben(s, "aktivitaet", "rechts", -3), verschieben(s, "aktivitaet", "rechts", 0));
  EXPECT_EQ(verschieben(s, "handy", "links", 2.7), verschieben(s, "handy", "links", 2));
  EXPECT_EQ(verschieben(s, "handy", "links", " 2"), verschieben(s, "handy", "links", 2));
  EXPECT_EQ(zone(verschieben(s, "handy", "links", 2), "links"), (Ids{"woerter", "auslastung", "handy", "kopftraining"}));
}

TEST(AnordnungBearbeiten, VerschiebenInLeereZone) {
  Json l = verschieben(standard_liste(), "rang", "links", 0);
  l = verschieben(l, "umwandler", "links", 0);
  ASSERT_EQ(zone(l, "rechts"), (Ids{"-aktivitaet"}));
  EXPECT_EQ(zone(verschieben(l, "rang", "rechts", 5), "rechts"), (Ids{"rang", "-aktivitaet"}));
}

TEST(AnordnungBearbeiten, EntfernenHinzufuegenGroesse) {
  const Json s = standard_liste();
  EXPECT_EQ(zone(entfernen(s, "handy"), "links"), (Ids{"woerter", "auslastung", "kopftraining", "-handy"}));
  EXPECT_EQ(entfernen(s, "aktivitaet"), s);
  EXPECT_EQ(zone(hinzufuegen(s, "aktivitaet"), "rechts"), (Ids{"rang", "aktivitaet", "umwandler"}));
  EXPECT_EQ(hinzufuegen(s, "aktivitaet", ""), hinzufuegen(s, "aktivitaet"));
  EXPECT_EQ(zone(hinzufuegen(s, "aktivitaet", "links"), "links"),
            (Ids{"woerter", "handy", "auslastung", "aktivitaet", "kopftraining"}));
  EXPECT_EQ(zone(hinzufuegen(s, "woerter"), "links"), (Ids{"handy", "auslastung", "woerter", "kopftraining"}));

  const Json klein = groesse_setzen(s, "rang", "klein");
  Json erwartet = s;
  erwartet[intern::_finde(s, "rang")]["groesse"] = "klein";
  EXPECT_EQ(klein, erwartet);
  const Json versteckt = groesse_setzen(s, "aktivitaet", "klein");
  EXPECT_EQ(versteckt[intern::_finde(versteckt, "aktivitaet")]["sichtbar"], false);
}

TEST(AnordnungBearbeiten, AbgelehnteSchritteMitIhrenTexten) {
  const Json s = standard_liste();
  const Json vorher = s;
  const std::vector<std::pair<std::function<void()>, std::string>> faelle{
      {[&] { verschieben(s, "duell", "links", 0); }, "duell darf nicht nach 'links'"},
      {[&] { verschieben(s, "rang", "links", "x"); }, "ungültige Stelle: 'x'"},
      {[&] { verschieben(s, "rang", "links", Json()); }, "ungültige Stelle: null"},
      {[&] { verschieben(s, "wetter", "links", "x"); }, "unbekannter Baustein: 'wetter'"},
      {[&] { verschieben(s, "duell", "mitte", "x"); }, "duell darf nicht nach 'mitte'"},
      {[&] { entfernen(s, "woerter"); }, "woerter bleibt immer auf der Startseite"},
      {[&] { entfernen(s, "wett'er"); }, "unbekannter Baustein: 'wett\\'er'"},
      {[&] { hinzufuegen(s, "duell", "rechts"); }, "duell darf nicht nach 'rechts'"},
      {[&] { groesse_setzen(s, "woerter", "gross"); }, "woerter kennt die Größe 'gross' nicht"},
      {[&] { groesse_setzen(s, "wetter", "gross"); }, "unbekannter Baustein: 'wetter'"},
  };
  for (const auto& [schritt, text] : faelle) EXPECT_EQ(fehler_von(schritt), text);
  EXPECT_EQ(s, vorher);
}

TEST(AnordnungBearbeiten, KeineOperationAendertIhreEingabe) {
  const Json liste = Json::parse(R"([{"id": "rang", "zone": "links", "x": 1}, {"id": "wetter"}, 3])");
  const Json kopie = liste;
  normalisieren(liste);
  verschieben(liste, "rang", "rechts", 0);
  entfernen(liste, "rang");
  hinzufuegen(liste, "aktivitaet");
  groesse_setzen(liste, "rang", "klein");
  EXPECT_EQ(liste, kopie);
}

TEST(AnordnungBearbeiten, AnordnungFuerUndAngepasst) {
  const Json s = standard_liste();
  Json daten = Json::parse(R"({"klassen": {"schmal": {}, "breit": []}})");
  daten["klassen"]["mittel"] = entfernen(s, "handy");
  EXPECT_EQ(anordnung_fuer(Json::object(), "mittel"), s);
  EXPECT_EQ(anordnung_fuer(daten, "schmal"), s);
  EXPECT_EQ(anordnung_fuer(daten, "breit"), s);
  EXPECT_EQ(anordnung_fuer(daten, "riesig"), entfernen(s, "handy"));
  EXPECT_EQ(anordnung_fuer(Json("kaputt"), "mittel"), s);

  EXPECT_FALSE(angepasst(Json::object(), "mittel"));
  EXPECT_TRUE(angepasst(daten, "mittel"));
  EXPECT_TRUE(angepasst(daten, "unbekannt"));
  Json umgestellt = Json::array();
  for (const Json& e : s) {
    Json u = Json::object();
    u["groesse"] = e["groesse"];
    u["sichtbar"] = e["sichtbar"];
    u["zone"] = e["zone"];
    u["id"] = e["id"];
    u["farbe"] = "rot";
    umgestellt.push_back(u);
  }
  EXPECT_FALSE(angepasst(Json{{"klassen", {{"breit", umgestellt}}}}, "breit"));
  EXPECT_TRUE(angepasst(Json{{"klassen", {{"breit", groesse_setzen(s, "rang", "klein")}}}}, "breit"));
  EXPECT_TRUE(angepasst(Json{{"klassen", {{"breit", verschieben(s, "handy", "rechts", 0)}}}}, "breit"));
}

}  // namespace
}  // namespace quorvel::startseite::anordnung
