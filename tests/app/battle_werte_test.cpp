#include <gtest/gtest.h>

#include "app/fenster/battle_werte.h"

namespace quorvel::fenster::battle {
namespace {

TEST(BattleWerte, NumbersNeverFail) {
  const Json quelle = {{"text", "12"}, {"bruch", 12.9}, {"ja", true}, {"halb", "1.5"}, {"nichts", nullptr},
                       {"liste", Json::array({1})}, {"leer", ""}};
  const std::pair<const char*, long long> faelle[] = {{"text", 12}, {"bruch", 12}, {"ja", 1},   {"halb", 0},
                                                      {"nichts", 0}, {"liste", 0}, {"leer", 0}, {"fehlt", 0}};
  for (const auto& [key, erwartet] : faelle) EXPECT_EQ(zahl(quelle, key), erwartet) << key;
  EXPECT_EQ(zahl(Json("keine Karte"), "text"), 0);
}

TEST(BattleWerte, DuelValuesOfARealAnswerOnly) {
  const Json you = {{"duelle", nullptr}, {"siege", ""}, {"siege_folge", "3"}, {"best_day", "viel"},
                    {"week_rank_best", ""}, {"day_rank_best", 4}, {"year_rank_best", 2.7}};
  EXPECT_EQ(duell_werte_lesen(you, false), Json::object());
  EXPECT_EQ(duell_werte_lesen(you, true),
            (Json{{"siege", 0}, {"siege_folge", 3}, {"day_rank_best", 4}, {"year_rank_best", 2}}));
}

TEST(BattleWerte, TheUserIsNeverTheirOwnOpponent) {
  const Json battle = {{"g", {{"h", "  MÜLLER "}, {"w", 5}}}};
  EXPECT_EQ(gegner(battle, {"", "müller"}), Json::object());
  EXPECT_EQ(gegner(Json{{"g", {{"h", "Strasse"}}}}, {"straße"}), Json::object());
  EXPECT_EQ(gegner(battle, {"meier"}), battle["g"]);
  EXPECT_EQ(gegner(Json{{"g", {{"h", ""}, {"w", 1}}}}, {""}), (Json{{"h", ""}, {"w", 1}}));
  EXPECT_EQ(gegner(Json{{"g", "x"}}, {}), Json::object());
  EXPECT_EQ(gegner(Json::array(), {}), Json::object());
}

TEST(BattleWerte, ARunningBattleOrAnOpenChallengeSetsTheFastPace) {
  const std::pair<Json, int> faelle[] = {
      {Json::object(), DUELL_TAKT_MS_LANGSAM},
      {Json{{"l", nullptr}, {"an", Json::array()}, {"aus", Json::array()}}, DUELL_TAKT_MS_LANGSAM},
      {Json{{"l", Json::object()}}, DUELL_TAKT_MS_LANGSAM},
      {Json{{"an", Json::array({Json{{"id", 1}}})}}, DUELL_TAKT_MS_SCHNELL},
      {Json{{"aus", Json::array({Json{{"id", 2}}})}}, DUELL_TAKT_MS_SCHNELL},
      {Json{{"l", {{"id", "b1"}}}}, DUELL_TAKT_MS_SCHNELL},
  };
  for (const auto& [battle, ms] : faelle) EXPECT_EQ(takt_ms(battle), ms) << battle.dump();

  const Json ruhig = Json::object();
  const Json laeuft = {{"l", {{"id", "b1"}}}};
  EXPECT_FALSE(tick_holt_battle(false, 1234.0, 1000.0, ruhig));
  EXPECT_TRUE(tick_holt_battle(false, 1235.0, 1000.0, ruhig));
  EXPECT_FALSE(tick_holt_battle(false, 1124.0, 1000.0, laeuft));
  EXPECT_TRUE(tick_holt_battle(false, 1125.0, 1000.0, laeuft));
  EXPECT_TRUE(tick_holt_battle(true, 1001.0, 1000.0, ruhig));
}

TEST(BattleWerte, OnlyAGoneReasonOpensTheBattlePaths) {
  struct Fall {
    const char *alt, *neu;
    bool melden, geoeffnet;
  };
  for (const Fall& f : {Fall{"annehmen", "", true, true}, {"aktualisieren", "", true, true},
                        {"", "annehmen", true, false}, {"annehmen", "aktualisieren", true, false},
                        {"annehmen", "annehmen", false, false}, {"", "", false, false}}) {
    const RechtWechsel w = recht_wechsel(f.alt, f.neu);
    EXPECT_EQ(w.melden, f.melden) << f.alt << "->" << f.neu;
    EXPECT_EQ(w.geoeffnet, f.geoeffnet) << f.alt << "->" << f.neu;
  }
}

}  // namespace
}  // namespace quorvel::fenster::battle
