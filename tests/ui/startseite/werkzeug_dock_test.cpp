#include <gtest/gtest.h>

#include "ui/startseite/werkzeug_dock.h"

namespace quorvel::startseite::werkzeug_dock {
namespace {

const Json ALLE = Json::array({"vorlagen", "dolmetscher", "umwandler", "notizen", "rechner", "uhr", " uhr"});

Json mit_liste(const Json& liste) { return Json{{"version", 1}, {"werkzeug_dock", {{"liste", liste}, {"farbe", "blau"}}}}; }

std::string grund_von(const std::function<void()>& schritt) {
  try {
    schritt();
  } catch (const DockFehler& e) {
    return e.grund() + " | " + e.what();
  }
  return "(kein Fehler)";
}

TEST(WerkzeugDock, LesenTabelle) {
  const std::vector<std::tuple<Json, Json, Liste>> faelle{
      {Json::object(), ALLE, STANDARD},
      {Json::object(), Json::array({"dolmetscher"}), Liste{"dolmetscher"}},
      {mit_liste(Json::array()), ALLE, Liste{}},
      {Json{{"werkzeug_dock", "text"}}, ALLE, STANDARD},
      {Json{{"werkzeug_dock", {{"liste", Json::object()}}}}, ALLE, STANDARD},
      {Json("kein Objekt"), ALLE, STANDARD},
      {mit_liste(Json::array({"uhr", "uhr", "", "  ", 5, " uhr", "notizen"})), ALLE, Liste{"uhr", " uhr", "notizen"}},
      {mit_liste(Json::array({" notizen"})), ALLE, Liste{}},
      {mit_liste(Json::array({"vorlagen", "dolmetscher", "umwandler", "notizen", "rechner", "uhr"})), ALLE,
       Liste{"vorlagen", "dolmetscher", "umwandler", "notizen"}},
      {Json::object(), Json("vorlagen"), Liste{}},
  };
  for (const auto& [daten, verfuegbar, erwartet] : faelle) {
    EXPECT_EQ(angeheftet(daten, verfuegbar), erwartet) << daten.dump() << " " << verfuegbar.dump();
  }
  EXPECT_EQ(gespeichert(Json::object()), std::nullopt);
  EXPECT_EQ(gespeichert(mit_liste(Json::array({"uhr", 3}))), (Liste{"uhr"}));
}

TEST(WerkzeugDock, AnheftenUndLoesen) {
  const Json daten = mit_liste(Json::array({"vorlagen", "fehlt-hier"}));
  const Json vorher = daten;
  const Json neu = anheften(daten, "uhr", ALLE);
  EXPECT_EQ(daten, vorher);
  EXPECT_EQ(neu, mit_liste(Json::array({"vorlagen", "uhr"})));
  EXPECT_EQ(anheften(daten, "vorlagen", ALLE), mit_liste(Json::array({"vorlagen"})));
  EXPECT_EQ(anheften(Json::object(), "vorlagen", ALLE)["werkzeug_dock"]["liste"], Json(STANDARD));
  EXPECT_EQ(loesen(daten, "rechner", ALLE), mit_liste(Json::array({"vorlagen"})));
  EXPECT_EQ(loesen(daten, "vorlagen", ALLE), mit_liste(Json::array()));
  EXPECT_EQ(anheften(Json(7), "uhr", ALLE),
            Json::parse(R"({"werkzeug_dock": {"liste": ["vorlagen", "dolmetscher", "umwandler", "uhr"]}})"));
}

TEST(WerkzeugDock, Umschalten) {
  const Json daten = mit_liste(Json::array({"vorlagen", "uhr"}));
  EXPECT_EQ(umschalten(daten, "uhr", ALLE), mit_liste(Json::array({"vorlagen"})));
  EXPECT_EQ(umschalten(daten, "notizen", ALLE), mit_liste(Json::array({"vorlagen", "uhr", "notizen"})));
  const Json voll = mit_liste(Json::array({"vorlagen", "uhr", "notizen", "rechner"}));
  EXPECT_EQ(grund_von([&] { umschalten(voll, "umwandler", ALLE); }), "voll | höchstens 4 Werkzeuge");
}

TEST(WerkzeugDock, AbgelehnteSchritte) {
  const Json voll = mit_liste(Json::array({"vorlagen", "uhr", "notizen", "rechner"}));
  const Json vorher = voll;
  const std::vector<std::pair<std::function<void()>, std::string>> faelle{
      {[&] { anheften(voll, "umwandler", ALLE); }, "voll | höchstens 4 Werkzeuge"},
      {[&] { anheften(voll, "spiel", ALLE); }, "unbekannt | Werkzeug nicht verfügbar: 'spiel'"},
      {[&] { anheften(voll, "", ALLE); }, "unbekannt | Werkzeug nicht verfügbar: ''"},
      {[&] { anheften(voll, "  ", ALLE); }, "unbekannt | Werkzeug nicht verfügbar: '  '"},
      {[&] { anheften(voll, 3, ALLE); }, "unbekannt | Werkzeug nicht verfügbar: 3"},
      {[&] { anheften(Json::object(), "vorlagen", Json::object()); }, "unbekannt | Werkzeug nicht verfügbar: 'vorlagen'"},
  };
  for (const auto& [schritt, text] : faelle) EXPECT_EQ(grund_von(schritt), text);
  EXPECT_EQ(voll, vorher);
  EXPECT_STREQ(DockFehler("voll").what(), "voll");
}

}  // namespace
}  // namespace quorvel::startseite::werkzeug_dock
