#include <gtest/gtest.h>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "models/models_catalog.h"

namespace quorvel::start {
namespace {

class BrueckeStatistik : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    verdrahtung::nachbarn::alle().oberflaeche.t = [](const std::string& key, const verdrahtung::nachbarn::Texte&) { return key; };
  }
};

TEST_F(BrueckeStatistik, TheBuddyDrawsFromItsPoolAndNoticesAComeback) {
  fenster::Hauptbruecke b;
  double jetzt = 50000.0;
  double zufall = 0.5;
  std::size_t index = 0;
  std::vector<std::size_t> groessen;
  b.set_buddy_quellen({
      .zufall = [&] { return zufall; },
      .wahl = [&](std::size_t n) { groessen.push_back(n); return index; },
      .stunde = [] { return 8; },
      .jetzt = [&] { return jetzt; },
  });
  EXPECT_EQ(b.buddyLine(), "buddy.dyn.first_today");
  // A rare line skips the pool, but the call still counts as seen.
  jetzt += 10801.0;
  zufall = 0.005;
  EXPECT_EQ(b.buddyLine(), "buddy.egg");
  jetzt += 10801.0;
  zufall = 0.5;
  index = 3;
  b.statistik().dictates_today = 2;
  EXPECT_EQ(b.buddyLine(), "buddy.time.morning");
  jetzt += 10801.0;
  index = 0;
  EXPECT_EQ(b.buddyLine(), "buddy.dyn.comeback");
  EXPECT_EQ(groessen, (std::vector<std::size_t>{35, 35, 35}));
}

TEST_F(BrueckeStatistik, TipsComeInTurnAndLanguagesByTheirCatalogueName) {
  fenster::Hauptbruecke b;
  std::vector<QString> tipps;
  for (int i = 0; i < 4; ++i) tipps.push_back(b._next_buddy_tip());
  EXPECT_EQ(tipps, (std::vector<QString>{"buddy.tip1", "buddy.tip2", "buddy.tip3", "buddy.tip1"}));

  testing::katalog_laden();
  const auto& tabelle = models_catalog::katalog().CATALOG;
  const auto de = std::find_if(tabelle.begin(), tabelle.end(), [](const auto& e) { return e.first == "de"; });
  ASSERT_NE(de, tabelle.end());
  ASSERT_FALSE(de->second.name.empty());
  EXPECT_EQ(b.spracheName("DE-at").toStdString(), de->second.name);
  EXPECT_EQ(b.spracheName("xx"), "");
  EXPECT_EQ(b.spracheName(""), "");
}

}  // namespace
}  // namespace quorvel::start
