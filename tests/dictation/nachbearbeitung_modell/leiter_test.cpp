#include <gtest/gtest.h>

#include "dictation/nachbearbeitung_modell/leiter.h"

namespace quorvel::nachbearbeitung_modell {
namespace {

class LeiterTest : public ::testing::Test {
 protected:
  Beobachter auf(int nummer) { return Beobachter(*sprosse(nummer), [this] { return jetzt; }); }
  double jetzt = 1000.0;
};

TEST_F(LeiterTest, ThreeSlowPassesStepDownOnceThenTheObserverRests) {
  auto beo = auf(4);  // 1.0 s per 200 words
  EXPECT_EQ(beo.melde(2.0).handlung, "");
  EXPECT_EQ(beo.melde(0.7).handlung, "") << "the dead band changes no count";
  EXPECT_EQ(beo.melde(2.0).handlung, "");
  const auto folge = beo.melde(2.0);
  EXPECT_EQ(folge.handlung, "runter");
  ASSERT_NE(folge.sprosse, nullptr);
  EXPECT_EQ(folge.sprosse->nummer, 3);
  EXPECT_FALSE(folge.satz.empty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(beo.melde(9.0).handlung, "") << "resting";
  jetzt += RUHE_S;
  EXPECT_EQ(beo.melde(2.0).handlung, "");
  EXPECT_EQ(beo.sprosse->nummer, 3);
}

TEST_F(LeiterTest, FastPassesOnlyOfferAStepUpAndTheBudgetGrowsWithTheWords) {
  auto beo = auf(4);
  // 500 words may take 2.5 times as long: 2.0 s is no slow pass then.
  EXPECT_DOUBLE_EQ(beo._budget(500), 2.5);
  EXPECT_DOUBLE_EQ(auf(1)._budget(1), 0.05);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(beo.melde(0.1, 500).handlung, "");
  const auto folge = beo.melde(0.1, 500);
  EXPECT_EQ(folge.handlung, "hoeher_moeglich");
  EXPECT_EQ(folge.sprosse->nummer, 5);
  EXPECT_EQ(beo.sprosse->nummer, 4) << "a step up is never taken by itself";
}

TEST_F(LeiterTest, NoStepBelowTheFirstRungOrAboveTheLast) {
  auto unten = auf(1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unten.melde(5.0).handlung, "");
  EXPECT_EQ(unten.langsam, 6);
  auto oben = auf(7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(oben.melde(0.0).handlung, "");
  EXPECT_EQ(eine_sprosse_tiefer(*sprosse(1)).nummer, 1);
  EXPECT_EQ(eine_sprosse_hoeher(*sprosse(7)), nullptr);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
