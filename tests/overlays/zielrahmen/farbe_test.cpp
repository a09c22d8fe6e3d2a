#include "overlays/zielrahmen/farbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "overlays/zielrahmen/konstanten.h"
#include "overlays/zielrahmen/nativ.h"

namespace quorvel::zielrahmen {
namespace {

TEST(ZielrahmenFarbe, ColourTextReadsSixOrEightDigitsAndNothingElse) {
  const Rgb standard{27 / 255.0, 77 / 255.0, 1.0};
  EXPECT_EQ(intern::col("#1B4DFF"), standard);
  EXPECT_EQ(intern::col("80FF0000"), (Rgb{1.0, 0.0, 0.0}));
  EXPECT_EQ(intern::col("  ##00ff00 \t"), (Rgb{0.0, 1.0, 0.0}));
  for (const std::optional<std::string_view> schlecht :
       {std::optional<std::string_view>("#fff"), std::optional<std::string_view>("#12345G"),
        std::optional<std::string_view>(""), std::optional<std::string_view>("#ÄÄ1234"),
        std::optional<std::string_view>()})
    EXPECT_EQ(intern::col(schlecht), standard) << schlecht.value_or("(none)");
}

TEST(ZielrahmenFarbe, WritingRoundsHalvesToEvenAndClamps) {
  EXPECT_EQ(intern::hex({0.5, 0.5, 0.5}), "#808080");
  EXPECT_EQ(intern::hex({1.2, -1, 0.0}), "#ff0000");
  EXPECT_EQ(intern::hex({1.2, -0.1, 0.5}), "#ff0080");
  EXPECT_EQ(intern::hex({126.5 / 255, 0, 0}), "#7e0000");
  EXPECT_EQ(intern::bgr("#1B4DFF"), 0x00FF4D1Bu);
  EXPECT_EQ(intern::bgr("kaputt"), 0x00FF4D1Bu);
  EXPECT_EQ(intern::bgr("#010203"), 0x00030201u);
}

TEST(ZielrahmenFarbe, HsvRoundTripsAndGreysHaveNoHue) {
  const Hsv blau = intern::hsv({0.0, 0.0, 1.0});
  EXPECT_DOUBLE_EQ(blau.h, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(blau.s, 1.0);
  const Hsv magenta_rot = intern::hsv({1.0, 0.0, 0.5});
  EXPECT_DOUBLE_EQ(magenta_rot.h, 1.0 - 0.5 / 6.0);  // the modulo is never negative
  EXPECT_EQ(intern::hsv({0.5, 0.50005, 0.5}).h, 0.0);
  EXPECT_EQ(intern::hsv({0.0, 0.0, 0.0}).s, 0.0);
  EXPECT_EQ(intern::from_hsv(1.0, 1.0, 1.0), intern::from_hsv(0.0, 1.0, 1.0));
  for (const char* text : {"#1b4dff", "#7aa2ff", "#102030", "#ff00ff", "#00ff80", "#808080"}) {
    const Hsv c = intern::hsv(intern::col(text));
    EXPECT_EQ(intern::hex(intern::from_hsv(c.h, c.s, c.v)), text);
  }
}

TEST(ZielrahmenFarbe, ContrastIsTheWcagRatio) {
  EXPECT_DOUBLE_EQ(kontrast({1, 1, 1}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(kontrast({0.3, 0.6, 0.1}, {0.3, 0.6, 0.1}), 1.0);
  EXPECT_DOUBLE_EQ(kontrast({0, 0, 0}, {1, 1, 1}), 21.0);
  // 0.04 lies above WCAG 2.0's limit 0.03928, so it takes the power curve.
  EXPECT_NEAR(intern::lum({0.04, 0.04, 0.04}), std::pow((0.04 + 0.055) / 1.055, 2.4), 1e-15);
  EXPECT_NEAR(kontrast(intern::col("#1B4DFF"), intern::col(REF_GRUND)), 3.38, 0.01);
  EXPECT_NEAR(kontrast(intern::col("#1B4DFF"), intern::col(REF_KARTE)), 3.06, 0.01);
}

TEST(ZielrahmenFarbe, SafeAccentLiftsValueThenSaturationToThreeToOne) {
  struct Fall {
    std::optional<std::string_view> farbe;
    const char* sicher;
  };
  const Fall faelle[] = {
      {"#1B4DFF", "#1b4dff"}, {"#000000", "#666666"},   {"#0000FF", "#4747ff"}, {"#000080", "#4747ff"},
      {"#102030", "#34679b"}, {"#7aa2ff", "#7aa2ff"},   {"#FFFFFF", "#ffffff"}, {"#123", "#1b4dff"},
      {"#00000080", "#4747ff"}, {"tomato", "#1b4dff"}, {std::nullopt, "#1b4dff"}, {"", "#1b4dff"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(safe_accent(f.farbe), f.sicher) << f.farbe.value_or("(none)");
}

TEST(ZielrahmenKonstanten, EveryFrameWindowIsLayeredClickThroughNonActivatingToolAndTopmost) {
  EXPECT_EQ(EX_STIL, 0x80000u | 0x20u | 0x8000000u | 0x80u | 0x8u);
  EXPECT_EQ(WS_POPUP, 0x80000000u);
  EXPECT_EQ(2 * (GAP + BAND), 16);
}

}  // namespace
}  // namespace quorvel::zielrahmen
