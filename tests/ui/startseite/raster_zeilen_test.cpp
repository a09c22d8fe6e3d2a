#include <gtest/gtest.h>

#include <limits>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

std::array<long long, 4> als_feld(const Grenzen& g) { return {g.min_w, g.min_h, g.max_w, g.max_h}; }
using Vier = std::array<long long, 4>;

TEST(RasterKatalog, GrenzenJeZeilenzahl) {
  const std::vector<std::tuple<std::string, long long, Vier>> faelle{
      {"kugel", 16, {4, 3, 24, 16}},   {"kugel", 8, {4, 2, 24, 8}},      {"kugel", 24, {4, 3, 24, 24}},
      {"woerter", 12, {3, 2, 12, 6}},  {"duell", 8, {6, 1, 24, 2}},      {"diktat", 64, {8, 3, 24, 40}},
      {"werkzeuge", 20, {3, 3, 12, 8}}, {"diktat", 24, {8, 3, 24, 15}},  {"umwandler", 10, {3, 1, 12, 8}},
  };
  for (const auto& [bid, zeilen, erwartet] : faelle) {
    EXPECT_EQ(als_feld(grenzen(bid, zeilen)), erwartet) << bid << " " << zeilen;
  }
}

TEST(RasterKatalog, KatalogFuerDieOberflaeche) {
  Json k = katalog();
  ASSERT_EQ(k.size(), 14u);
  EXPECT_EQ(k.front()["id"], "kugel");
  EXPECT_EQ(k.back()["id"], "zeitwoche");
  EXPECT_EQ(k[3], Json::parse(R"({"id":"werkzeuge","minW":3,"minH":3,"maxW":12,"maxH":6,"pflicht":true})"));
  k[3]["minH"] = 9;
  EXPECT_EQ(katalog()[3]["minH"], 3);
}

TEST(RasterZeilen, ZeilenzahlPruefen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<Json, long long>> faelle{
      {8, 8},     {64, 64},   {7, 16},   {65, 16},   {23.5, 24},   {7.5, 8},  {7.49, 16}, {64.4, 64},
      {64.5, 16}, {true, 16}, {"20", 16}, {Json(), 16}, {nan, 16}, {std::numeric_limits<double>::infinity(), 16},
      {-3, 16},
  };
  for (const auto& [wert, erwartet] : faelle) EXPECT_EQ(intern::_zeilen_ok(wert), erwartet) << wert.dump();
}

TEST(RasterZeilen, KantenUmrechnen) {
  EXPECT_EQ(intern::_zeile_um(3, 16, 8), 2);
  EXPECT_EQ(intern::_zeile_um(5, 16, 8), 3);
  EXPECT_EQ(intern::_zeile_um(12, 16, 24), 18);
  EXPECT_EQ(intern::_zeile_um(3, 16, 12), 2);
  EXPECT_EQ(intern::_zeile_um(2.5, 16, 24), 4);
}

TEST(RasterZeilen, ListeUmrechnen) {
  const Json liste = Json::parse(R"([
    {"id": "a", "x": 5, "y": 3, "w": 7, "h": 2},
    {"id": "b", "y": 0, "h": 12},
    {"id": "c", "y": 3, "h": 1},
    {"id": "d", "y": 4, "h": 1},
    {"id": "e", "y": "3", "h": 2},
    {"id": "f", "y": true, "h": 2},
    {"id": "g", "h": 2},
    "kein Eintrag", 5
  ])");
  const Json vorher = liste;
  Json r = umrechnen_roh(liste, 16, 8);
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0], Json::parse(R"({"id": "a", "x": 5, "y": 2, "w": 7, "h": 1})"));
  EXPECT_EQ(r[1], Json::parse(R"({"id": "b", "y": 0, "h": 6})"));
  EXPECT_EQ(r[2], Json::parse(R"({"id": "c", "y": 2, "h": 1})"));
  EXPECT_EQ(r[3], Json::parse(R"({"id": "d", "y": 2, "h": 1})"));
  for (std::size_t i = 4; i < 7; ++i) EXPECT_EQ(r[i], liste[i]);
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : r[0].items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"id", "x", "y", "w", "h"}));
  r[0]["x"] = 99;
  EXPECT_EQ(liste, vorher);

  EXPECT_EQ(umrechnen_roh(Json::parse(R"([{"y": 2.5, "h": 1}])"), 16, 16)[0]["y"], 2.5);
  EXPECT_EQ(umrechnen_roh(Json::object(), 16, 8), Json::array());
  EXPECT_EQ(umrechnen_roh(Json("text"), 16, 8), Json::array());
}

}  // namespace
}  // namespace quorvel::startseite::raster
