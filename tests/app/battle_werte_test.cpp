#include <gtest/gtest.h>

#include "app/fenster/battle_werte.h"

namespace quorvel::start::battle {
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

}  // namespace
}  // namespace quorvel::start::battle
