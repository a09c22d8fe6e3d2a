#include <gtest/gtest.h>

#include "sessions/screen/bildschirm_vorschau/abdecken.h"

namespace quorvel::bildschirm_vorschau {
namespace {

TEST(AbdeckRechtecke, RightHandScreenOfTwo) {
  const Schirm rechts{1920, 0, 1920, 1080};
  const Ziel ziel{1280, 720};
  struct Fall {
    Rechteck fenster;
    std::vector<Rechteck> erwartet;
  };
  const Fall faelle[] = {
      {{2000, 100, 2400, 500}, {{52, 66, 321, 334}}},
      {{100, 100, 500, 500}, {}},
      {{3800, 1000, 4000, 1200}, {{1252, 666, 1280, 720}}},
      {{1900, -50, 1921, 2000}, {{0, 0, 2, 720}}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(abdeck_rechtecke({fall.fenster}, rechts, ziel), fall.erwartet) << fall.fenster[0];
  }
  // Order kept, the off-screen one left out.
  EXPECT_EQ(abdeck_rechtecke({faelle[2].fenster, faelle[1].fenster, faelle[0].fenster}, rechts, ziel),
            (std::vector<Rechteck>{{1252, 666, 1280, 720}, {52, 66, 321, 334}}));
}

TEST(AbdeckRechtecke, EdgesAndTinyWindows) {
  const Schirm haupt{0, 0, 1920, 1080};
  const Ziel ziel{1280, 720};
  EXPECT_EQ(abdeck_rechtecke({{0, 0, 1920, 1080}}, haupt, ziel), (std::vector<Rechteck>{{0, 0, 1280, 720}}));
  EXPECT_TRUE(abdeck_rechtecke({{10, 10, 10, 10}}, haupt, ziel, 0).empty());
  EXPECT_EQ(abdeck_rechtecke({{10, 10, 11, 11}}, haupt, ziel, 0), (std::vector<Rechteck>{{6, 6, 8, 8}}));
  EXPECT_TRUE(abdeck_rechtecke({{0, 0, 1920, 1080}}, Schirm{0, 0, 0, 1080}, ziel).empty());
  EXPECT_TRUE(abdeck_rechtecke({{0, 0, 1920, 1080}}, haupt, Ziel{0, 720}).empty());
  // Left of and above the main screen: negative desktop points.
  EXPECT_EQ(abdeck_rechtecke({{-1000, -500, -999, -499}}, Schirm{-1920, -1080, 1920, 1080}, Ziel{640, 360}, 0),
            (std::vector<Rechteck>{{306, 193, 307, 194}}));
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
