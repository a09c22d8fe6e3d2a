#include "ui/widgets/tokens.h"

#include <gtest/gtest.h>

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
