#include <gtest/gtest.h>

#include <limits>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

using intern::_ganz;
using Platz = std::optional<std::pair<long long, long long>>;

TEST(RasterGeometrie, GanzRundetHalbeNachOben) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<Json, long long>> mit_null{{3, 3}, {2.5, 3}, {2.49, 2}, {-2.5, -2}, {-0.6, -1},
                                                         {-0.5, 0}, {1e300, 0}};
  for (const auto& [wert, erwartet] : mit_null) EXPECT_EQ(_ganz(wert, 0), erwartet) << wert.dump();
  for (const Json& wert : {Json(true), Json(false), Json("3"), Json(), Json::array({1}), Json::object(), Json(nan),
                           Json(inf), Json(-inf)}) {
    EXPECT_EQ(_ganz(wert, 7), 7) << wert.dump();
  }
  EXPECT_EQ(_ganz(Json(std::numeric_limits<long long>::min()), 7), std::numeric_limits<long long>::min());
}

TEST(RasterGeometrie, Schneidet) {
  const std::vector<std::tuple<Rechteck, Rechteck, bool>> faelle{
      {{0, 0, 4, 3}, {4, 0, 4, 3}, false},
      {{0, 0, 4, 3}, {0, 3, 4, 3}, false},
      {{0, 0, 4, 3}, {3, 2, 4, 3}, true},
      {{2, 2, 1, 1}, {0, 0, 6, 6}, true},
      {{0, 0, 4, 3}, {4, 3, 1, 1}, false},
  };
  for (const auto& [a, b, erwartet] : faelle) {
    EXPECT_EQ(schneidet(a, b), erwartet);
    EXPECT_EQ(schneidet(b, a), erwartet);
  }
  const long long gross = std::numeric_limits<long long>::max();
  EXPECT_FALSE(schneidet({gross, 0, gross, 1}, {0, 0, 4, 4}));
}

TEST(RasterGeometrie, Frei) {
  EXPECT_TRUE(frei({}, 20, 0, 4, 3));
  EXPECT_FALSE(frei({}, 21, 0, 4, 3));
  EXPECT_TRUE(frei({}, 0, 13, 4, 3));
  EXPECT_FALSE(frei({}, 0, 14, 4, 3));
  EXPECT_FALSE(frei({}, -1, 0, 2, 2));
  EXPECT_TRUE(frei({}, 0, 14, 4, 3, 24));
  // Every occupied place counts, also one whose entry is hidden.
  const Json versteckt = Json::parse(R"({"id": "rang", "x": 0, "y": 0, "w": 4, "h": 4, "sichtbar": false})");
  EXPECT_FALSE(frei({rechteck(versteckt)}, 2, 2, 2, 2));
}

TEST(RasterGeometrie, NaechsterFreierPlatz) {
  EXPECT_EQ(naechster_freier_platz({}, 30, 20, 4, 3), (Platz{{20, 13}}));
  EXPECT_EQ(naechster_freier_platz({}, -5, -5, 4, 3), (Platz{{0, 0}}));
  EXPECT_EQ(naechster_freier_platz({}, 7, 4, 4, 3), (Platz{{7, 4}}));
  // Ties: the smaller row wins, then the smaller column.
  EXPECT_EQ(naechster_freier_platz({{5, 5, 2, 2}}, 5, 5, 2, 2), (Platz{{5, 3}}));
  EXPECT_EQ(naechster_freier_platz({{8, 0, 8, 16}}, 10, 0, 4, 3), (Platz{{4, 0}}));
  EXPECT_EQ(naechster_freier_platz({}, 0, 0, 25, 1), std::nullopt);
  EXPECT_EQ(naechster_freier_platz({}, 0, 0, 1, 17), std::nullopt);
  EXPECT_EQ(naechster_freier_platz({{0, 0, 24, 15}}, 0, 0, 1, 2), std::nullopt);
  EXPECT_EQ(naechster_freier_platz({{0, 0, 24, 15}}, 0, 0, 1, 1), (Platz{{0, 15}}));
}

}  // namespace
}  // namespace quorvel::startseite::raster
