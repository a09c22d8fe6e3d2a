#include <gtest/gtest.h>

#include "dictation/nachbearbeitung_modell/leiter.h"

#include <vector>

#include "dictation/nachbearbeitung_modell/texte.h"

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

TEST_F(LeiterTest, BudgetScalesWithTheWordsAndBothEdgesOfTheDeadBandCountNothing) {
  struct Fall {
    int sprosse, woerter;
    double dauer, budget;
    int langsam, schnell;
  };
  const std::vector<Fall> faelle = {
      {6, 1000, 9.5, 9.0, 1, 0}, {6, 1000, 4.4, 9.0, 0, 1},  // 1.8 s per 200 words, five times
      {4, 200, 1.0, 1.0, 0, 0},  {4, 200, 0.5, 1.0, 0, 0},   // exactly the budget, exactly half
      {2, 10, 0.06, 0.05, 1, 0}, {2, 0, 0.02, 0.05, 0, 1},   // never below 0.05 s, 0 words count as 1
  };
  for (const auto& f : faelle) {
    auto beo = auf(f.sprosse);
    EXPECT_DOUBLE_EQ(beo._budget(f.woerter), f.budget) << f.sprosse << "/" << f.woerter;
    EXPECT_EQ(beo.melde(f.dauer, f.woerter).handlung, "");
    EXPECT_EQ(beo.langsam, f.langsam) << f.dauer;
    EXPECT_EQ(beo.schnell, f.schnell) << f.dauer;
  }
}

TEST_F(LeiterTest, AFastPassBreaksTheSlowRunAndTheRestEndsWhenTheClockReachesIt) {
  auto beo = auf(4);
  for (const double d : {1.2, 1.2, 0.4, 1.2, 1.2}) EXPECT_EQ(beo.melde(d).handlung, "") << d;
  EXPECT_EQ(beo.langsam, 2);
  const auto folge = beo.melde(1.2);
  ASSERT_EQ(folge.handlung, "runter");
  EXPECT_EQ(folge.satz, _rueckfall_satz(*sprosse(3)));
  EXPECT_DOUBLE_EQ(beo.ruhe_bis, jetzt + RUHE_S);
  jetzt += RUHE_S - 1.0;
  EXPECT_EQ(beo.melde(1.2).handlung, "");
  EXPECT_EQ(beo.langsam, 0) << "nothing counts while resting";
  jetzt += 1.0;
  EXPECT_EQ(beo.melde(1.2).handlung, "");
  EXPECT_EQ(beo.langsam, 1) << "the report at the end of the rest counts";

  // An offer rests too and leaves the rung where it is.
  auto zwei = auf(2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zwei.melde(0.3).handlung, "");
  const auto angebot = zwei.melde(0.3);
  EXPECT_EQ(angebot.handlung, "hoeher_moeglich");
  EXPECT_EQ(angebot.sprosse->nummer, 3);
  EXPECT_EQ(angebot.satz, _aufstieg_satz(*sprosse(3)));
  EXPECT_EQ(zwei.sprosse->nummer, 2);
  EXPECT_EQ(zwei.schnell, 0);
  EXPECT_DOUBLE_EQ(zwei.ruhe_bis, jetzt + RUHE_S);
}

TEST_F(LeiterTest, NoStepBelowTheFirstRungOrAboveTheLast) {
  auto unten = auf(1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unten.melde(5.0).handlung, "");
  EXPECT_EQ(unten.langsam, 6);
  auto oben = auf(7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(oben.melde(0.0).handlung, "");
  EXPECT_EQ(oben.schnell, 7) << "the fast count keeps growing on the top rung";
  EXPECT_EQ(eine_sprosse_tiefer(*sprosse(1)).nummer, 1);
  EXPECT_EQ(eine_sprosse_hoeher(*sprosse(7)), nullptr);
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
