#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/fenster/buddy_regeln.h"

namespace quorvel::start {
namespace {

// The key itself as the text, with its values appended.
std::string schluessel(const std::string& key, const std::map<std::string, std::string>& werte) {
  std::string s = key;
  for (const auto& [k, v] : werte) s += " " + k + "=" + v;
  return s;
}

long long wie_oft(const std::vector<std::string>& pool, const std::string& zeile) {
  return std::count(pool.begin(), pool.end(), zeile);
}

TEST(BuddyRegeln, FiguresAndHourChooseTheFittingLinesWithTheirWeights) {
  // At 08:00 without a dictation today and without an earlier call.
  const auto morgen = fenster::buddy_pool({}, std::nullopt, 100000.0, 8, schluessel);
  EXPECT_EQ(morgen.size(), 35u);
  EXPECT_EQ(wie_oft(morgen, "buddy.dyn.first_today"), 3);
  EXPECT_EQ(wie_oft(morgen, "buddy.time.morning"), 2);
  EXPECT_EQ(wie_oft(morgen, "buddy.line.30"), 1);

  const fenster::BuddyZahlen zahlen{4, 120, 3, 2, 3};
  const auto voll = fenster::buddy_pool(zahlen, 100000.0 - 10801.0, 100000.0, 12, schluessel);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.first_today"), 0);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.comeback"), 3);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.words w=120"), 2);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.minutes m=3"), 2);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.streak d=2"), 2);
  EXPECT_EQ(wie_oft(voll, "buddy.dyn.level lvl=3"), 2);
  // Within three hours, a one-day streak and level 1 add nothing.
  const auto knapp = fenster::buddy_pool({1, 0, 0, 1, 1}, 100000.0 - 10800.0, 100000.0, 12, schluessel);
  EXPECT_EQ(knapp.size(), 32u);

  struct Stunde {
    int stunde;
    const char* zeile;
    long long gewicht;
  };
  for (const Stunde& s : {Stunde{23, "buddy.time.night", 2}, {4, "buddy.time.night", 2}, {5, "buddy.time.morning", 2},
                          {9, "buddy.time.morning", 2}, {10, "buddy.time.afternoon", 2},
                          {13, "buddy.time.afternoon", 2}, {14, "buddy.time.afternoon", 1},
                          {17, "buddy.time.afternoon", 1}, {18, "buddy.time.evening", 2},
                          {22, "buddy.time.evening", 2}}) {
    const auto pool = fenster::buddy_pool({1}, std::nullopt, 0.0, s.stunde, schluessel);
    EXPECT_EQ(wie_oft(pool, s.zeile), s.gewicht) << s.stunde;
    EXPECT_EQ(pool.size(), static_cast<std::size_t>(30 + s.gewicht)) << s.stunde;
  }
}

TEST(BuddyRegeln, FailingOrEmptyTextsAreLeftOut) {
  const fenster::BuddyText kaputt = [](const std::string& key, const std::map<std::string, std::string>&) -> std::string {
    if (key == "buddy.dyn.first_today") throw std::runtime_error("x");
    if (key.rfind("buddy.line.", 0) == 0 && key != "buddy.line.1") return "";
    return key;
  };
  const auto pool = fenster::buddy_pool({}, std::nullopt, 0.0, 12, kaputt);
  EXPECT_EQ(pool, (std::vector<std::string>{"buddy.time.afternoon", "buddy.time.afternoon", "buddy.line.1"}));
}

TEST(BuddyRegeln, ADrawPicksARareLineOrOneOfThePool) {
  const std::vector<std::string> pool{"a", "b", "c"};
  const auto zweite = [](std::size_t) { return std::size_t{1}; };
  EXPECT_EQ(fenster::buddy_zeile(pool, 0.0, zweite, schluessel), "buddy.egg");
  EXPECT_EQ(fenster::buddy_zeile(pool, 0.015, zweite, schluessel), "buddy.egg2");
  EXPECT_EQ(fenster::buddy_zeile(pool, 0.029, zweite, schluessel), "buddy.egg3");
  EXPECT_EQ(fenster::buddy_zeile(pool, 0.03, zweite, schluessel), "b");
  EXPECT_EQ(fenster::buddy_zeile({}, 0.5, zweite, schluessel), "buddy.line.1");
  const fenster::BuddyText stumm = [](const std::string&, const std::map<std::string, std::string>&) -> std::string {
    throw std::runtime_error("x");
  };
  EXPECT_EQ(fenster::buddy_zeile({}, 0.5, zweite, stumm), "");
}

TEST(BuddyRegeln, TipsComeInTurn) {
  int tipp = 0;
  std::vector<int> folge;
  for (int i = 0; i < 4; ++i) folge.push_back(tipp = fenster::naechster_tipp(tipp));
  EXPECT_EQ(folge, (std::vector<int>{1, 2, 3, 1}));
}

}  // namespace
}  // namespace quorvel::start
