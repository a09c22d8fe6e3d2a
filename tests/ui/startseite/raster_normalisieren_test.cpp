#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

using Vier = std::array<long long, 4>;

Vier platz(const Json& e) {
  return {e["x"].get<long long>(), e["y"].get<long long>(), e["w"].get<long long>(), e["h"].get<long long>()};
}

const Json& eintrag(const Json& raster, const std::string& bid) {
  for (const Json& e : raster) {
    if (e["id"] == bid) return e;
  }
  static const Json nichts;
  return nichts;
}

Json ohne(Json raster, const std::string& bid) {
  for (std::size_t i = 0; i < raster.size(); ++i) {
    if (raster[i]["id"] == bid) {
      raster.erase(i);
      break;
    }
  }
  return raster;
}

// Visible entries that overlap, as pairs of ids.
std::vector<std::string> ueberlappungen(const Json& raster) {
  std::vector<std::string> paare;
  for (std::size_t i = 0; i < raster.size(); ++i) {
    for (std::size_t j = i + 1; j < raster.size(); ++j) {
      if (raster[i]["sichtbar"] != true || raster[j]["sichtbar"] != true) continue;
      if (schneidet(rechteck(raster[i]), rechteck(raster[j]))) {
        paare.push_back(raster[i]["id"].get<std::string>() + "/" + raster[j]["id"].get<std::string>());
      }
    }
  }
  return paare;
}

void katalogform_pruefen(const Json& raster, long long zeilen) {
  ASSERT_EQ(raster.size(), KATALOG().size());
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const Json& e = raster[i];
    EXPECT_EQ(e["id"], KATALOG()[i].id);
    std::vector<std::string> schluessel;
    for (const auto& [k, v] : e.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"id", "x", "y", "w", "h", "sichtbar"}));
    if (KATALOG()[i].pflicht) {
      EXPECT_EQ(e["sichtbar"], true) << e.dump();
    }
    const Vier p = platz(e);
    EXPECT_TRUE(p[2] >= 1 && p[3] >= 1) << e.dump();
    EXPECT_TRUE(p[0] >= 0 && p[1] >= 0 && p[0] + p[2] <= SPALTEN && p[1] + p[3] <= zeilen) << e.dump();
  }
}

TEST(RasterStandard, TabellenUndUmrechnung) {
  EXPECT_EQ(standard_raster("mittel"), standard_raster("breit"));
  EXPECT_EQ(standard_raster("riesig"), standard_raster("mittel"));
  const Json m = standard_raster("mittel");
  ASSERT_EQ(m.size(), 14u);
  EXPECT_EQ(m.front()["id"], "kugel");
  EXPECT_EQ(m.back()["id"], "zeitwoche");
  EXPECT_EQ(m[0], Json::parse(R"({"id":"kugel","x":6,"y":0,"w":12,"h":12,"sichtbar":true})"));

  const Json acht = standard_raster("mittel", 8);
  EXPECT_EQ(platz(eintrag(acht, "kugel")), (Vier{6, 0, 12, 6}));
  EXPECT_EQ(platz(eintrag(acht, "diktat")), (Vier{4, 6, 16, 2}));
  EXPECT_EQ(platz(eintrag(acht, "umwandler")), (Vier{18, 2, 6, 1}));
  EXPECT_EQ(platz(eintrag(acht, "werkzeuge")), (Vier{18, 3, 6, 2}));
  EXPECT_EQ(platz(eintrag(acht, "handy")), (Vier{0, 4, 6, 1}));
  const Json schmal = standard_raster("schmal", 24);
  EXPECT_EQ(platz(eintrag(schmal, "kugel")), (Vier{7, 0, 10, 17}));
  EXPECT_EQ(platz(eintrag(schmal, "diktat")), (Vier{2, 17, 20, 7}));
  for (const Json& unbrauchbar : {Json(100), Json("24"), Json()}) {
    EXPECT_EQ(standard_raster("mittel", unbrauchbar), m);
  }
  Json geaendert = standard_raster("schmal");
  geaendert[0]["x"] = 0;
  EXPECT_EQ(standard_raster("schmal")[0]["x"], 7);
}

TEST(RasterStandard, KeineUeberlappungInJederZeilenzahl) {
  for (const std::string klasse : {"schmal", "mittel"}) {
    for (long long zeilen = 8; zeilen <= 64; ++zeilen) {
      const Json r = standard_raster(klasse, zeilen);
      EXPECT_TRUE(ueberlappungen(r).empty()) << klasse << " " << zeilen;
      for (const Json& e : r) EXPECT_LE(e["y"].get<long long>() + e["h"].get<long long>(), zeilen);
    }
  }
}

TEST(RasterNormalisieren, UnbrauchbareListeGibtStandard) {
  for (const Json& liste : {Json(), Json(3), Json("text"), Json::array()}) {
    EXPECT_EQ(normalisieren(liste), standard_raster("mittel"));
  }
  EXPECT_EQ(normalisieren(Json(), "schmal"), standard_raster("schmal"));
}

TEST(RasterNormalisieren, SauberEintrag) {
  const Json roh = Json::parse(R"({"id": "rang", "x": 3.6, "y": -2, "w": "4", "sichtbar": 1, "farbe": "rot"})");
  EXPECT_EQ(intern::_sauber_eintrag(roh), Json::parse(R"({"id":"rang","x":4,"y":0,"w":3,"h":2,"sichtbar":true})"));
  const Json gross = Json::parse(R"({"id": "diktat", "x": 30, "y": 30, "w": 99, "h": 1, "sichtbar": false})");
  EXPECT_EQ(intern::_sauber_eintrag(gross), Json::parse(R"({"id":"diktat","x":0,"y":13,"w":24,"h":3,"sichtbar":false})"));
}

TEST(RasterNormalisieren, ErsterGewinntFremdesFaellt) {
  Json liste = standard_raster("mittel");
  liste.push_back(Json::parse(R"({"id": "rang", "x": 0, "y": 12, "w": 3, "h": 2, "sichtbar": false})"));
  liste.push_back(Json::parse(R"({"id": "wetter", "x": 0, "y": 0, "w": 3, "h": 3})"));
  liste.push_back(Json::parse(R"({"id": 5})"));
  liste.push_back("text");
  EXPECT_EQ(normalisieren(liste), standard_raster("mittel"));
}

TEST(RasterNormalisieren, PflichtBleibtSichtbarVersteckteBelegtNichts) {
  Json liste = standard_raster("mittel");
  for (Json& e : liste) {
    if (e["id"] == "kugel" || e["id"] == "woerter" || e["id"] == "werkzeuge" || e["id"] == "rang") e["sichtbar"] = false;
  }
  // Words move over rank's place, which hidden rank leaves free.
  liste[2]["x"] = 18;
  const Json r = normalisieren(liste);
  EXPECT_EQ(eintrag(r, "kugel")["sichtbar"], true);
  EXPECT_EQ(eintrag(r, "werkzeuge")["sichtbar"], true);
  EXPECT_EQ(eintrag(r, "rang")["sichtbar"], false);
  EXPECT_EQ(platz(eintrag(r, "woerter")), (Vier{18, 0, 6, 3}));
  EXPECT_EQ(eintrag(r, "woerter")["sichtbar"], true);
}

TEST(RasterNormalisieren, PflichtVorrangSchiebtDiktat) {
  Json liste = standard_raster("mittel");
  liste[1]["x"] = 18;
  liste[1]["y"] = 5;
  const Json r = normalisieren(liste);
  EXPECT_EQ(platz(eintrag(r, "diktat")), (Vier{8, 12, 16, 4}));
  EXPECT_TRUE(ueberlappungen(r).empty());
}

TEST(RasterNormalisieren, FehlenderBlockOhnePlatzWirdVersteckt) {
  Json liste = ohne(standard_raster("mittel"), "handy");
  liste[2]["y"] = 8;
  liste[2]["h"] = 5;
  const Json r = normalisieren(liste);
  EXPECT_EQ(eintrag(r, "handy")["sichtbar"], false);
  EXPECT_EQ(platz(eintrag(r, "handy")), (Vier{0, 8, 6, 2}));
}

TEST(RasterNormalisieren, ZuGrossFuerDieLueckeSchrumpftOderVersteckt) {
  // Only a 3 x 3 gap is left at the bottom right: phone shrinks into it,
  // and the daily goal, placed after it, finds no room even at its smallest.
  Json liste = standard_raster("mittel");
  const auto setze = [&](const std::string& bid, Vier p, bool sichtbar) {
    for (Json& e : liste) {
      if (e["id"] != bid) continue;
      e["x"] = p[0], e["y"] = p[1], e["w"] = p[2], e["h"] = p[3], e["sichtbar"] = sichtbar;
    }
  };
  setze("kugel", {0, 0, 24, 13}, true);
  setze("woerter", {0, 13, 3, 3}, true);
  setze("werkzeuge", {3, 13, 3, 3}, true);
  setze("diktat", {6, 13, 15, 3}, true);
  for (const char* bid : {"rang", "umwandler", "kopftraining"}) setze(bid, {0, 0, 3, 2}, false);
  setze("handy", {0, 0, 6, 2}, true);
  setze("tagesziel", {0, 0, 6, 2}, true);
  const Json r = normalisieren(liste);
  EXPECT_EQ(platz(eintrag(r, "diktat")), (Vier{6, 13, 15, 3})) << r.dump();
  EXPECT_EQ(platz(eintrag(r, "handy")), (Vier{21, 13, 3, 2}));
  EXPECT_EQ(eintrag(r, "handy")["sichtbar"], true);
  EXPECT_EQ(eintrag(r, "tagesziel")["sichtbar"], false);
  EXPECT_EQ(platz(eintrag(r, "tagesziel")), (Vier{0, 0, 6, 2}));
}

TEST(RasterNormalisieren, ZweiterDurchgangBeiRaumfuellenderKugel) {
  const Json liste = Json::parse(R"([{"id": "kugel", "x": 0, "y": 0, "w": 24, "h": 16}])");
  const Json r = normalisieren(liste);
  const Json s = standard_raster("mittel");
  EXPECT_EQ(platz(eintrag(r, "kugel")), (Vier{0, 0, 4, 3}));
  EXPECT_EQ(platz(eintrag(r, "woerter")), (Vier{0, 3, 6, 3}));
  for (const char* bid : {"werkzeuge", "diktat", "rang", "umwandler", "handy"}) {
    EXPECT_EQ(eintrag(r, bid), eintrag(s, bid)) << bid;
  }
  EXPECT_EQ(eintrag(r, "kopftraining")["sichtbar"], false);
  EXPECT_TRUE(ueberlappungen(r).empty());
}

TEST(RasterNormalisieren, ZufaelligeListenErgebenGueltigeRaster) {
  std::mt19937 zufall(59);
  std::vector<std::string> ids;
  for (const auto& b : KATALOG()) ids.push_back(b.id);
  ids.push_back("wetter");
  for (int runde = 0; runde < 300; ++runde) {
    const long long zeilen = std::uniform_int_distribution<long long>(8, 64)(zufall);
    Json liste = Json::array();
    const int anzahl = std::uniform_int_distribution<int>(0, 18)(zufall);
    for (int i = 0; i < anzahl; ++i) {
      std::uniform_int_distribution<long long> zahl(-3, 30);
      Json e = Json::object();
      e["id"] = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(zufall)];
      e["x"] = zahl(zufall);
      e["y"] = zahl(zufall);
      e["w"] = zahl(zufall);
      e["h"] = zahl(zufall);
      e["sichtbar"] = zufall() % 3 != 0;
      liste.push_back(e);
    }
    const Json vorher = liste;
    const Json r = normalisieren(liste, runde % 2 ? "schmal" : "mittel", zeilen);
    EXPECT_EQ(liste, vorher);
    katalogform_pruefen(r, zeilen);
    // Only a mandatory block that found no room even in the second pass may
    // overlap.
    const auto paare = ueberlappungen(r);
    for (const auto& paar : paare) {
      const bool pflicht = paar.find("kugel") != std::string::npos || paar.find("woerter") != std::string::npos ||
                           paar.find("werkzeuge") != std::string::npos;
      EXPECT_TRUE(pflicht) << paar << " in " << r.dump();
    }
  }
}

}  // namespace
}  // namespace quorvel::startseite::raster
