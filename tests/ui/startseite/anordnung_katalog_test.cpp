#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/startseite/anordnung/anordnung.h"

namespace quorvel::startseite::anordnung {
namespace {

TEST(AnordnungKatalog, KlasseFuerBreiten) {
  const std::vector<std::pair<Json, std::string>> faelle{
      {800, "schmal"}, {1023.5, "schmal"}, {1024, "mittel"}, {1439, "mittel"}, {1440, "breit"},
      {5000, "breit"}, {0, "mittel"}, {-20, "mittel"}, {Json(), "mittel"}, {"breit", "mittel"},
      {std::numeric_limits<double>::quiet_NaN(), "mittel"}, {std::numeric_limits<double>::infinity(), "breit"},
  };
  for (const auto& [breite, klasse] : faelle) EXPECT_EQ(klasse_fuer(breite), klasse) << breite.dump();
}

TEST(AnordnungKatalog, KatalogFuerDieOberflaeche) {
  Json k = katalog();
  ASSERT_EQ(k.size(), 9u);
  EXPECT_EQ(k.front()["id"], "woerter");
  EXPECT_EQ(k.back()["id"], "diktat");
  std::vector<std::string> schluessel;
  for (const auto& [name, wert] : k[5].items()) schluessel.push_back(name);
  EXPECT_EQ(k[5]["id"], "aktivitaet");
  EXPECT_EQ(schluessel, (std::vector<std::string>{"id", "zone", "zonen", "art", "groessen", "pflicht"}));
  EXPECT_EQ(k[7]["zonen"], Json::array({"unten"}));
  EXPECT_EQ(k[6]["groessen"], Json::array());
  k[0]["zonen"].push_back("unten");
  EXPECT_EQ(katalog()[0]["zonen"], Json::array({"links", "rechts"}));
}

TEST(AnordnungKatalog, ArtRangUndStandardeintrag) {
  for (const auto& b : KATALOG()) {
    const bool ablage = b.id == "kopftraining" || b.id == "umwandler";
    EXPECT_EQ(intern::_art_rang(b.id), ablage ? 1 : 0) << b.id;
  }
  EXPECT_EQ(intern::_eintrag("kopftraining"), Json::parse(R"({"id":"kopftraining","zone":"links","sichtbar":true,"groesse":"klein"})"));
  EXPECT_EQ(intern::_eintrag("duell"), Json::parse(R"({"id":"duell","zone":"unten","sichtbar":true,"groesse":""})"));
  EXPECT_EQ(intern::_eintrag("aktivitaet")["sichtbar"], false);
}

}  // namespace
}  // namespace quorvel::startseite::anordnung
