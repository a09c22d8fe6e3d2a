#include "files/tonwerk/ocr_reihenfolge.h"

#include <gtest/gtest.h>

namespace quorvel::tonwerk::ocr {
namespace {

TEST(OcrReihenfolge, Table) {
  struct Fall {
    const char* name;
    std::vector<Box> kaesten;
    std::vector<int> erwartet;
  };
  const Fall faelle[] = {
      {"leer", {}, {}},
      {"eine", {{0, 0, 10, 10}}, {0}},
      // Heights 20: a column gap of 30 (exactly 1.5 × 20) separates; the right box stands higher.
      {"spalten", {{100, 50, 200, 70}, {0, 60, 70, 80}}, {1, 0}},
      {"eine Zeile", {{50, 0, 90, 20}, {0, 0, 40, 20}}, {1, 0}},
      {"sich beruehrend", {{0, 20, 50, 40}, {0, 0, 50, 20}}, {1, 0}},
      // Heading across both columns, then the left column, then the right one.
      {"zwei Spalten mit Titel",
       {{0, 100, 80, 120}, {120, 60, 200, 80}, {0, 0, 200, 20}, {0, 60, 80, 80}, {120, 100, 200, 120}},
       {2, 3, 0, 1, 4}},
      // Boxes under 8 pixels: the median is 8, so a gap of 11 is no column.
      {"klein", {{20, 0, 30, 5}, {0, 1, 9, 6}}, {1, 0}},
      // Equal left edges in the top band keep their input order.
      {"gleiche Kante", {{0, 0, 20, 10}, {0, 2, 20, 9}, {0, 30, 20, 40}}, {0, 1, 2}},
  };
  for (const auto& f : faelle) EXPECT_EQ(lese_reihenfolge(f.kaesten), f.erwartet) << f.name;
}

TEST(OcrReihenfolge, GapsAndMedian) {
  EXPECT_EQ(luecken({{0, 10}, {10, 20}, {5, 8}, {25, 30}}, 0.0), (std::vector<std::pair<int, int>>{{10, 10}, {20, 25}}));
  EXPECT_EQ(luecken({{0, 30}, {5, 10}, {12, 20}}, 0.0), (std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(luecken({{0, 10}, {14, 20}}, 4.5), (std::vector<std::pair<int, int>>{}));
  // Heights 40, 30, 10, 20: the median is 30 (the upper middle), so a
  // column gap of 45 cuts and one of 44 does not.
  auto seite = [](int rechts) {
    return std::vector<Box>{{0, 29, 10, 69}, {rechts, 0, rechts + 10, 30}, {0, 35, 10, 45}, {rechts, 5, rechts + 10, 25}};
  };
  EXPECT_EQ(lese_reihenfolge(seite(55)), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(lese_reihenfolge(seite(54)), (std::vector<int>{1, 3, 0, 2}));
}

TEST(OcrReihenfolge, LineGrouping) {
  auto z = [](int l, int t, int r, int b) { return Zeile{{l, t, r, b}, "x", 0.9}; };
  using G = std::vector<std::vector<Zeile>>;
  EXPECT_EQ(zeilen_zusammenfuehren({}), G{});
  EXPECT_EQ(zeilen_zusammenfuehren({z(0, 0, 50, 20), z(60, 3, 90, 23)}).size(), 1u);
  EXPECT_EQ(zeilen_zusammenfuehren({z(60, 0, 90, 20), z(0, 3, 50, 23)}).size(), 2u);
  EXPECT_EQ(zeilen_zusammenfuehren({z(0, 0, 50, 20), z(60, 8, 90, 28)}).size(), 2u);  // exactly 0.4 × 20
  EXPECT_EQ(zeilen_zusammenfuehren({z(0, 5, 50, 5), z(60, 5, 90, 5)}).size(), 2u);
  const auto g = zeilen_zusammenfuehren({z(0, 0, 50, 20), z(60, 2, 90, 22), z(0, 40, 50, 60)});
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].size(), 2u);
  EXPECT_EQ(g[1][0].box[1], 40);
}

}  // namespace
}  // namespace quorvel::tonwerk::ocr
