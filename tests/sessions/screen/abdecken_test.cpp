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

namespace quorvel::bildschirm_vorschau {
namespace {

std::uint32_t farbe_bei(const std::vector<std::uint8_t>& bild, int breite, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)) * 4;
  return static_cast<std::uint32_t>(bild[i + 3]) << 24 | static_cast<std::uint32_t>(bild[i + 2]) << 16 |
         static_cast<std::uint32_t>(bild[i + 1]) << 8 | bild[i];
}

TEST(Abdecken, ScalesToThePictureHalvesToEvenAndPaintsTheColourRef) {
  const int b = 640, h = 360;
  std::vector<std::uint8_t> bild(static_cast<std::size_t>(b) * h * 4, 0);
  abdecken(bild, b, h, {{52, 66, 321, 334}}, Ziel{1280, 720}, 0x0D0807);
  // left 26, top 33, width 134 (134.5 to even), height 134
  EXPECT_EQ(farbe_bei(bild, b, 26, 33), 0xFF07080Du);
  EXPECT_EQ(farbe_bei(bild, b, 159, 166), 0xFF07080Du);
  EXPECT_EQ(farbe_bei(bild, b, 160, 100), 0u);
  EXPECT_EQ(farbe_bei(bild, b, 100, 167), 0u);
  EXPECT_EQ(farbe_bei(bild, b, 25, 100), 0u);
}

TEST(Abdecken, TinyCoversStayOnePixelAndBadPicturesAreLeftAlone) {
  std::vector<std::uint8_t> bild(10u * 10u * 4u, 0);
  abdecken(bild, 10, 10, {{100, 100, 101, 101}}, Ziel{1000, 1000}, 0xFFFFFF);
  EXPECT_EQ(farbe_bei(bild, 10, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(std::count(bild.begin(), bild.end(), 0xFF), 4);
  // Reaching past the picture is clipped, not written beyond it.
  abdecken(bild, 10, 10, {{900, 900, 2000, 2000}}, Ziel{1000, 1000}, 0xFFFFFF);
  EXPECT_EQ(farbe_bei(bild, 10, 9, 9), 0xFFFFFFFFu);
  const auto vorher = bild;
  abdecken(bild, 0, 10, {{0, 0, 5, 5}}, Ziel{10, 10}, 0x123456);
  abdecken(std::span(bild).first(40), 10, 10, {{0, 0, 5, 5}}, Ziel{10, 10}, 0x123456);
  abdecken(bild, 10, 10, {}, Ziel{10, 10}, 0x123456);
  EXPECT_EQ(bild, vorher);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
