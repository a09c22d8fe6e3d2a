#include "overlays/pill/spring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill {
namespace {

TEST(Spring, StartsAtRestAndStepsUnderdampedTowardItsTarget) {
  Spring s;
  EXPECT_EQ(s.x, 0.0);
  EXPECT_EQ(s.v, 0.0);
  EXPECT_NEAR(s.step(1.0, 0.026), 0.4708, 5e-5);
  EXPECT_NEAR(s.v, 18.106, 5e-4);
  EXPECT_NEAR(s.step(1.0, 0.026), 0.9000, 5e-5);
  double spitze = s.x;
  for (int i = 0; i < 40; ++i) spitze = std::max(spitze, s.step(1.0, 0.026));
  EXPECT_NEAR(spitze, 1.14, 0.01);
  for (int i = 0; i < 400; ++i) s.step(1.0, 0.026);
  EXPECT_NEAR(s.x, 1.0, 1e-6);
  EXPECT_NEAR(s.v, 0.0, 1e-5);
}

TEST(Spring, AZeroStepAndATargetAtRestChangeNothing) {
  Spring s{0.3, 2.0};
  EXPECT_EQ(s.step(1.0, 0.0), 0.3);
  EXPECT_EQ(s.v, 2.0);
  Spring ruhe{0.7, 0.0};
  EXPECT_EQ(ruhe.step(0.7, 0.026), 0.7);
  EXPECT_EQ(ruhe.v, 0.0);
}

TEST(Spring, OwnFrequencyAndDampingAreHonoured) {
  Spring weich;
  Spring straff;
  weich.step(1.0, 0.026, 1.0, 1.0);
  straff.step(1.0, 0.026);
  EXPECT_LT(weich.x, straff.x);
  EXPECT_NEAR(weich.x, 0.026 * 0.026 * (TAU * TAU), 1e-12);
}

}  // namespace
}  // namespace quorvel::ui::pill
