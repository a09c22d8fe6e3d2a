#include "interpreter/abschnittsfinder.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::dolmetscher_gegen {
namespace {

constexpr float SPRACHE = 0.1f;
constexpr std::size_t F = 320;

// A stream built window by window: (windows, amplitude) in order.
std::vector<float> strom(std::initializer_list<std::pair<std::size_t, float>> teile) {
  std::vector<float> s;
  for (auto [fenster, pegel] : teile) s.insert(s.end(), fenster * F, pegel);
  return s;
}

std::vector<Abschnitt> in_bloecken(const std::vector<float>& s, std::size_t groesse) {
  Abschnittsfinder finder;
  std::vector<Abschnitt> alle;
  for (std::size_t i = 0; i < s.size(); i += groesse) {
    const std::size_t n = std::min(groesse, s.size() - i);
    for (auto& a : finder.gib(std::span<const float>(s.data() + i, n))) alle.push_back(std::move(a));
  }
  return alle;
}

TEST(Abschnittsfinder, WindowCountsFollowTheSecondsAndOnlyTheWindowLengthTheRate) {
  struct Fall {
    double rate;
    std::size_t fenster;
  };
  for (auto [rate, fenster] : {Fall{16000, 320}, Fall{8000, 160}, Fall{16000.9, 320}, Fall{25, 1}}) {
    Abschnittsfinder f(rate);
    EXPECT_EQ(f.fenster(), fenster) << rate;
    EXPECT_EQ(f.max_fenster(), 750u);
    EXPECT_EQ(f.stille_ende(), 30u);
    EXPECT_EQ(f.min_sprache(), 20u);
    EXPECT_EQ(f.vorlauf(), 10u);
    EXPECT_EQ(f.nachlauf(), 10u);
  }
  EXPECT_NEAR(Abschnittsfinder().schwelle(), 0.0079433, 1e-7);
}

TEST(Abschnittsfinder, AWindowIsSpeechOnlyStrictlyAboveTheThreshold) {
  for (auto [pegel, sprache] : {std::pair{0.0079f, false}, std::pair{0.0080f, true}}) {
    auto s = strom({{50, 0.0f}, {20, pegel}, {30, 0.0f}});
    EXPECT_EQ(in_bloecken(s, s.size()).size(), sprache ? 1u : 0u) << pegel;
  }
}

TEST(Abschnittsfinder, ASectionNeedsTwentySpeechWindowsAndKeepsPreRollAndTail) {
  EXPECT_TRUE(in_bloecken(strom({{50, 0.0f}, {19, SPRACHE}, {30, 0.0f}}), 5000).empty());
  auto zwanzig = in_bloecken(strom({{50, 0.0f}, {20, SPRACHE}, {30, 0.0f}}), 5000);
  ASSERT_EQ(zwanzig.size(), 1u);
  EXPECT_EQ(zwanzig[0].size(), 40 * F);
  EXPECT_EQ(zwanzig[0][10 * F - 1], 0.0f);
  EXPECT_EQ(zwanzig[0][10 * F], SPRACHE);

  // A pause of 29 windows stays inside; the 30th silent window closes, in
  // the very block that holds it.
  Abschnittsfinder finder;
  EXPECT_TRUE(finder.gib(strom({{10, 0.0f}, {25, SPRACHE}, {29, 0.0f}, {25, SPRACHE}, {29, 0.0f}})).empty());
  auto letzter = finder.gib(strom({{1, 0.0f}}));
  ASSERT_EQ(letzter.size(), 1u);
  EXPECT_EQ(letzter[0].size(), (10 + 25 + 29 + 25 + 10) * F);
}

TEST(Abschnittsfinder, TheSectionsDoNotDependOnHowTheStreamIsCut) {
  auto s = strom({{15, 0.0f}, {40, SPRACHE}, {45, 0.0f}, {60, 0.3f}, {12, 0.0f}, {30, SPRACHE}, {31, 0.0f}});
  s.push_back(0.2f);  // a sample short of a window waits
  auto ganz = in_bloecken(s, s.size());
  ASSERT_EQ(ganz.size(), 2u);  // both from one long block
  for (std::size_t groesse : {1u, 7u, 100u, 1000u}) EXPECT_EQ(in_bloecken(s, groesse), ganz) << groesse;
  Abschnittsfinder finder;
  EXPECT_TRUE(finder.gib({}).empty());
}

TEST(Abschnittsfinder, ContinuousSpeechIsCutAtFifteenSecondsWithoutOverlapOrLoss) {
  auto s = strom({{2000, SPRACHE}});
  Abschnittsfinder finder;
  auto teile = finder.gib(s);
  ASSERT_EQ(teile.size(), 2u);
  EXPECT_EQ(teile[0].size(), 240000u);
  EXPECT_EQ(teile[1].size(), 240000u);
  auto rest = finder.gib(strom({{30, 0.0f}}));
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].size(), (500 + 10) * F);
}

TEST(Abschnittsfinder, ResetAndCloseLeaveTheFinderIdleWithoutPreRoll) {
  Abschnittsfinder finder;
  finder.gib(strom({{10, 0.0f}, {25, SPRACHE}}));
  ASSERT_NE(finder._offen(), nullptr);
  EXPECT_EQ(finder._offen()->size(), 35 * F);
  finder.zuruecksetzen();
  EXPECT_EQ(finder._offen(), nullptr);
  finder.gib(strom({{25, SPRACHE}}));
  EXPECT_EQ(finder._offen()->size(), 25 * F);  // no pre-roll after a reset

  auto geschlossen = finder._schliesse(5);
  ASSERT_TRUE(geschlossen);
  EXPECT_EQ(geschlossen->size(), 20 * F);
  EXPECT_EQ(finder._offen(), nullptr);
  finder.gib(strom({{19, SPRACHE}}));
  EXPECT_FALSE(finder._schliesse());  // too little speech
  EXPECT_FALSE(finder._schliesse());  // nothing open
}

}  // namespace
}  // namespace quorvel::dolmetscher_gegen
