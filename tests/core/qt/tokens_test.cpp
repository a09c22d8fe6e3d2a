#include "core/qt/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::ui::tokens {
namespace {

TEST(Tokens, LuminanceFollowsWcagOnTheEightBitChannels) {
  EXPECT_NEAR(luminance("#181c2c"), 0.01207, 5e-5);
  EXPECT_NEAR(luminance("#050506"), 0.00154, 5e-5);
  EXPECT_DOUBLE_EQ(luminance(QColor(255, 255, 255)), 1.0);
  EXPECT_DOUBLE_EQ(luminance("#000000"), 0.0);
  // Channel 10 still lies on the linear segment, 11 on the curve.
  EXPECT_DOUBLE_EQ(luminance(QColor(10, 0, 0)), 0.2126 * (10 / 255.0) / 12.92);
}

TEST(Tokens, ContrastRatioIsSymmetricFromOneToTwentyOne) {
  EXPECT_DOUBLE_EQ(contrast_ratio("#ffffff", "#000000"), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio("#000000", "#ffffff"), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio("#5b8cff", "#5b8cff"), 1.0);
  EXPECT_NEAR(contrast_ratio(std::string(DEFAULT_ACCENT), "#050506"), 3.45, 0.01);
}

TEST(Tokens, PullLeavesAColourThatAlreadyReachesTheRatio) {
  QColor hell("#e6efff");
  QColor gezogen = _pull(hell, std::vector<double>{luminance("#181c2c")}, CONTRAST_SURFACE);
  EXPECT_EQ(gezogen.name(), hell.name());
  EXPECT_EQ(gezogen.alpha(), 255);
}

struct Zug {
  const char* farbe;
  std::vector<double> refs;
  double ratio;
};

class PullZiel : public ::testing::TestWithParam<Zug> {};

// Up over dark surfaces, down over light ones, through saturation for a deep
// blue, and a grey without hue: each time just far enough, hue kept.
TEST_P(PullZiel, ReachesTheRatioAgainstEveryReferenceAndKeepsTheHue) {
  const Zug& z = GetParam();
  QColor start(z.farbe);
  QColor gezogen = _pull(start, z.refs, z.ratio);
  for (double r : z.refs) {
    double l = luminance(gezogen);
    EXPECT_GE((std::max(l, r) + 0.05) / (std::min(l, r) + 0.05), z.ratio) << z.farbe;
  }
  if (start.hsvHue() >= 0 && gezogen.hsvSaturation() > 0) {
    EXPECT_NEAR(gezogen.hsvHue(), start.hsvHue(), 1);
  }
  EXPECT_EQ(gezogen.alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(Faelle, PullZiel,
                         ::testing::Values(Zug{"#163399", {0.01207}, 3.0}, Zug{"#0000ff", {0.01207}, 3.0},
                                           Zug{"#202020", {0.0024, 0.008}, 3.0}, Zug{"#ffd76a", {1.0}, 3.0},
                                           Zug{"#804000", {0.91, 1.0}, 4.5}));

TEST(Tokens, PullThatCannotReachTheRatioEndsAtItsLimit) {
  // Upward the last candidate is white, downward black.
  EXPECT_EQ(_pull(QColor("#3a63e6"), {0.0}, 25.0).name(), "#ffffff");
  EXPECT_EQ(_pull(QColor("#3a63e6"), {1.0}, 25.0).name(), "#000000");
}

TEST(Tokens, PullOfAColourWithoutHueMovesOnlyItsValue) {
  QColor gezogen = _pull(QColor("#202020"), {0.01207}, CONTRAST_SURFACE);
  EXPECT_EQ(gezogen.red(), gezogen.green());
  EXPECT_EQ(gezogen.green(), gezogen.blue());
  EXPECT_GT(gezogen.red(), 0x20);
}

}  // namespace
}  // namespace quorvel::ui::tokens

namespace quorvel::ui::tokens {
namespace {

TEST(AccentRules, DefaultAccentHoldsAgainstBothModesUnchanged) {
  const char* dunkel[] = {"#07080D", "#13161E"};
  const char* hell[] = {"#F4F5F8", "#FFFFFF"};
  EXPECT_NEAR(contrast_ratio("#1B4DFF", dunkel[0]), 3.38, 0.005);
  EXPECT_NEAR(contrast_ratio("#1B4DFF", dunkel[1]), 3.06, 0.005);
  EXPECT_NEAR(contrast_ratio("#1B4DFF", hell[0]), 5.42, 0.005);
  EXPECT_NEAR(contrast_ratio("#1B4DFF", hell[1]), 5.91, 0.005);
  EXPECT_EQ(safe_accent("#1B4DFF", "dark"), "#1b4dff");
  EXPECT_EQ(safe_accent("#1B4DFF", "light"), "#1b4dff");
  EXPECT_EQ(_accent_ink(QColor("#1B4DFF")), "#FFFFFF");
}

struct Wahl {
  std::string_view id;
  bool hell_verschoben;
  bool weisses_label;
};

// The light mode darkens the three bright choices and keeps their hue; the
// dark mode moves none; only cobalt keeps a white label.
TEST(AccentRules, OfferedAccentsInBothModes) {
  const Wahl erwartet[] = {{"kobalt", false, true},   {"violett", false, false}, {"smaragd", true, false},
                           {"bernstein", true, false}, {"rose", false, false},   {"cyan", true, false}};
  for (size_t i = 0; i < ACCENT_CHOICES.size(); ++i) {
    auto [id, hex] = ACCENT_CHOICES[i];
    ASSERT_EQ(id, erwartet[i].id);
    QColor orig = farbe(hex);
    EXPECT_EQ(safe_accent(hex, "dark"), orig.name().toStdString()) << id;
    std::string hell = safe_accent(hex, "light");
    EXPECT_EQ(hell != orig.name().toStdString(), erwartet[i].hell_verschoben) << id;
    EXPECT_GE(contrast_ratio(hell, "#F4F5F8"), CONTRAST_SURFACE) << id;
    EXPECT_NEAR(farbe(hell).hsvHue(), orig.hsvHue(), 2) << id;
    std::string ink = _accent_ink(orig);
    EXPECT_EQ(ink == "#FFFFFF", erwartet[i].weisses_label) << id;
    EXPECT_GE(contrast_ratio(ink, std::string(hex)), CONTRAST_TEXT) << id;
    if (!erwartet[i].weisses_label) {
      EXPECT_NEAR(farbe(ink).hsvHue(), orig.hsvHue(), 2) << id;
    }
  }
}

TEST(AccentRules, BrokenAccentsBecomeTheDefaultRamp) {
  AccentRamp standard = _accent_ramp(DEFAULT_ACCENT, "dark");
  for (std::string_view kaputt : {"", "kein-farbton", "#12"}) {
    AccentRamp r = _accent_ramp(kaputt, "dark");
    EXPECT_EQ(r.accent, standard.accent) << kaputt;
    EXPECT_EQ(r.accent_text, standard.accent_text) << kaputt;
  }
  EXPECT_EQ(standard.accent, "#1b4dff");
  EXPECT_EQ(standard.accent_soft, "rgba(27,77,255,0.14)");
  EXPECT_EQ(_accent_ramp(DEFAULT_ACCENT, "light").accent_soft, "rgba(27,77,255,0.10)");
}

TEST(AccentRules, RampTextHoldsAgainstTheModeAndAlphaIsDropped) {
  for (std::string_view mode : {"dark", "light"}) {
    AccentRamp r = _accent_ramp("#80ffd76a", mode);
    EXPECT_EQ(farbe(r.accent).alpha(), 255);
    for (double ref : _refs(mode)) {
      double l = luminance(r.accent_text);
      EXPECT_GE((std::max(l, ref) + 0.05) / (std::min(l, ref) + 0.05), CONTRAST_TEXT) << mode;
    }
  }
}

TEST(AccentRules, GreyAccentGetsAGreyLabel) {
  std::string ink = _accent_ink(QColor("#d0d0d0"));
  QColor c = farbe(ink);
  EXPECT_EQ(c.red(), c.green());
  EXPECT_EQ(c.green(), c.blue());
  EXPECT_GE(contrast_ratio(ink, "#d0d0d0"), CONTRAST_TEXT);
}

TEST(DesignTokens, PaletteColumnsAndModes) {
  Palette dunkel = palette();
  EXPECT_EQ(dunkel.mode, "dark");
  EXPECT_EQ(dunkel.bg, "#0A0B10");
  EXPECT_EQ(dunkel.highlight, "rgba(255,255,255,0.05)");
  EXPECT_EQ(dunkel.accent, "#1b4dff");
  EXPECT_EQ(dunkel.on_accent, "#FFFFFF");
  Palette hell = palette("light", "");
  EXPECT_EQ(hell.mode, "light");
  EXPECT_EQ(hell.surface2, "#FFFFFF");
  EXPECT_EQ(hell.accent, "#1b4dff");
  EXPECT_EQ(hell.accent_soft, "rgba(27,77,255,0.10)");
  // Another mode takes the dark colours but the light ramp variants.
  Palette system = palette("system", DEFAULT_ACCENT);
  EXPECT_EQ(system.mode, "dark");
  EXPECT_EQ(system.bg, "#0A0B10");
  EXPECT_EQ(system.accent_soft, "rgba(27,77,255,0.10)");
  EXPECT_EQ(RADIUS.pill, 999);
}

TEST(DesignTokens, QcolorReadsFieldsAndRejectsUnknownNames) {
  Palette p = palette();
  EXPECT_EQ(qcolor(p, "danger"), QColor("#F87171"));
  EXPECT_EQ(qcolor(p, "highlight").alpha(), 13);
  EXPECT_THROW(qcolor(p, "schatten"), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::ui::tokens
