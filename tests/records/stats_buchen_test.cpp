// Booking a dictation, the streak with its rule, the carry-over of older
// streaks and the seeding from the history.
#include <cmath>
#include <limits>

#include "stats_fixture.h"

namespace quorvel::stats::testhilfe {
namespace {

constexpr const char* GERAET = "a1b2c3d4e5f6";

TEST_F(StatsTest, ABookingMovesTheDayThisDevicesShareAndTheMeasurements) {
  auto s = oeffnen();
  const double t = um(2026, 3, 11, 7, 15);
  s->record(120, 30.0, t);
  s->record(0, 75.0, t + 60);
  s->record(-5, -3.0, t + 120);
  const Json tag = s->raw_days()["2026-03-11"];
  EXPECT_EQ(tag["w"], 120);
  EXPECT_EQ(tag["d"], 3);
  EXPECT_EQ(tag["s"], 105.0);
  EXPECT_EQ(tag["a"], true);
  EXPECT_EQ(tag["g"], (Json{{GERAET, {{"w", 120}, {"d", 3}, {"s", 105.0}}}}));
  EXPECT_EQ(s->diktat_bestwerte(), (Json{{"woerter", 120}, {"dauer", 75.0}, {"tempo", 240.0}}));
  EXPECT_EQ(s->stunden_zaehler()[7], 3);
  EXPECT_EQ(datei()["tag_stunden"]["2026-03-11"], 128);
  EXPECT_TRUE(s->merker_hat("stille"));
  EXPECT_EQ(s->woerter_seit(0), 120);
  EXPECT_EQ(s->woerter_seit(t + 60), 0);
  EXPECT_EQ(s->woerter_seit(t), 120);
  EXPECT_EQ(s->woerter_seit(std::nan("")), 0);
  EXPECT_EQ(s->words_today(t), (std::pair<long long, long long>(120, 3)));
  EXPECT_EQ(s->words_today(um(2026, 3, 12)), (std::pair<long long, long long>(0, 0)));
}

TEST_F(StatsTest, SilenceIsMarkedFromSixtySecondsWithoutWords) {
  struct Fall {
    long long woerter;
    double sekunden;
    bool stille;
  };
  for (const Fall f : {Fall{0, 60.0, true}, Fall{0, 59.9, false}, Fall{5, 300.0, false}, Fall{-2, 61.0, true}}) {
    SCOPED_TRACE(std::to_string(f.woerter) + " " + std::to_string(f.sekunden));
    _test_zuruecksetzen();
    fs::remove(_path_for({}));
    auto s = oeffnen();
    s->record(f.woerter, f.sekunden, jetzt());
    EXPECT_EQ(s->merker_hat("stille"), f.stille);
  }
}

TEST_F(StatsTest, TheFirstBookingIntoAnUnbrokenDayMovesItsFiguresToTheUnknownShare) {
  schreiben(Json{{"days", {{"2026-03-11", {{"w", 120}, {"d", 3}, {"s", 300.0}}}, {"2026-03-10", {{"w", 0}, {"d", 0}, {"s", 0.0}}}}},
                 {"streak_rule", regel(0, "", "2026-03-11")}});
  auto s = oeffnen();
  s->record(10, 5.0, jetzt());
  s->record(1, 1.0, um(2026, 3, 10));
  const Json tage = s->raw_days();
  EXPECT_EQ(tage["2026-03-11"]["w"], 130);
  EXPECT_EQ(tage["2026-03-11"]["g"], (Json{{"?", {{"w", 120}, {"d", 3}, {"s", 300.0}}},
                                           {GERAET, {{"w", 10}, {"d", 1}, {"s", 5.0}}}}));
  EXPECT_EQ(tage["2026-03-10"]["g"], (Json{{GERAET, {{"w", 1}, {"d", 1}, {"s", 1.0}}}}));
}

TEST_F(StatsTest, SpeechTimesMarkTheDaysTheyFallOn) {
  auto s = oeffnen();
  const double mitternacht = um(2026, 3, 11, 0, 0, 10);
  const double kurz_vorher = um(2026, 3, 10, 23, 59, 30);
  s->record(5, 2.0, mitternacht, std::vector<double>{kurz_vorher});
  s->record(3, 1.0, um(2026, 3, 9), std::vector<double>{});
  s->record(0, 1.0, um(2026, 3, 8), std::vector<double>{um(2026, 3, 8)});
  s->record(2, 1.0, um(2026, 3, 7), std::vector<double>{0, -3, std::nan(""), std::numeric_limits<double>::infinity()});
  const Json tage = s->raw_days();
  EXPECT_EQ(tage["2026-03-10"]["a"], true);
  EXPECT_EQ(tage["2026-03-10"]["activity_at"], kurz_vorher);
  EXPECT_EQ(tage["2026-03-10"]["w"], 0);
  EXPECT_EQ(tage["2026-03-11"]["a"], false);
  EXPECT_EQ(tage["2026-03-09"]["a"], false);
  EXPECT_FALSE(tage["2026-03-08"].contains("a"));
  EXPECT_EQ(tage["2026-03-07"]["a"], false);
  EXPECT_FALSE(tage["2026-03-07"].contains("activity_at"));
  // An earlier moment lowers the stored one; a later one keeps it.
  s->record(1, 1.0, mitternacht, std::vector<double>{kurz_vorher + 10, kurz_vorher - 10});
  EXPECT_EQ(s->raw_days()["2026-03-10"]["activity_at"], kurz_vorher - 10);
}

TEST_F(StatsTest, TheRecentListKeepsTheNewestBookings) {
  auto s = oeffnen();
  verweigert.insert("stats.json");  // no disk work for this many bookings
  ::testing::internal::CaptureStderr();
  for (std::size_t i = 0; i <= _MAX_RECENT; ++i) s->record(1, 0.0, 1000.0 + static_cast<double>(i));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s->woerter_seit(0), static_cast<long long>(_MAX_RECENT));
  EXPECT_EQ(s->woerter_seit(1001.0), static_cast<long long>(_MAX_RECENT));
}

TEST_F(StatsTest, TheStreakCountsDaysWithSpeechBackFromTodayOrYesterday) {
  struct Fall {
    const char* wie;
    Json tage;
    Json regel;
    long long serie;
  };
  const Json an = Json{{"w", 1}, {"a", true}};
  const Fall faelle[] = {
      {"three days", {{"2026-03-11", an}, {"2026-03-10", an}, {"2026-03-09", an}}, nullptr, 3},
      {"up to yesterday", {{"2026-03-10", an}, {"2026-03-09", an}}, nullptr, 2},
      {"up to the day before", {{"2026-03-09", an}}, nullptr, 0},
      {"words without the flag break it",
       {{"2026-03-11", an}, {"2026-03-10", {{"w", 500}}}, {"2026-03-09", an}}, nullptr, 1},
      {"flags as 1 or text",
       {{"2026-03-11", {{"a", 1}}}, {"2026-03-10", {{"a", "true"}}}}, nullptr, 0},
      {"future days are ignored", {{"2026-03-12", an}, {"2026-03-10", an}}, nullptr, 1},
      {"bad keys", {{"2026-3-11", an}, {"20260310", an}, {"2026-03-11", an}}, nullptr, 1},
      {"anchor yesterday, today active", {{"2026-03-11", an}}, regel(10, "2026-03-10", "2026-03-10"), 11},
      {"anchor yesterday, today not", Json::object(), regel(10, "2026-03-10", "2026-03-10"), 10},
      {"anchor five days back",
       {{"2026-03-11", an}, {"2026-03-10", an}, {"2026-03-09", an}, {"2026-03-08", an}, {"2026-03-07", an}},
       regel(10, "2026-03-06", "2026-03-06"), 15},
      {"a gap cuts the anchor off",
       {{"2026-03-11", an}, {"2026-03-10", an}, {"2026-03-09", an}, {"2026-03-07", an}},
       regel(10, "2026-03-06", "2026-03-06"), 3},
      {"count 0", {{"2026-03-11", an}}, regel(0, "", "2026-03-01"), 1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    Json inhalt{{"days", f.tage}};
    inhalt["streak_rule"] = f.regel.is_null() ? regel(0, "", "2026-03-01") : f.regel;
    schreiben(inhalt);
    EXPECT_EQ(oeffnen()->streak_days(jetzt()), f.serie);
  }
}

TEST_F(StatsTest, TheStreakFollowsCalendarDaysAcrossSummerTime) {
  // 2026-03-29 is the change to summer time in Berlin: 23 hours long.
  const Json an = Json{{"w", 1}, {"a", true}};
  schreiben(Json{{"days", {{"2026-03-30", an}, {"2026-03-29", an}, {"2026-03-28", an}}},
                 {"streak_rule", regel(0, "", "2026-03-01")}});
  auto s = oeffnen();
  EXPECT_EQ(s->streak_days(um(2026, 3, 30, 0, 30)), 3);
  EXPECT_EQ(s->streak_days(um(2026, 3, 31, 23, 59)), 3);
  EXPECT_EQ(s->_legacy_streak(um(2026, 3, 30, 0, 30)).first, 3);
}

TEST_F(StatsTest, TheBestStreakStartsAtTheCurrentOneAndOnlyRises) {
  auto s = oeffnen();
  EXPECT_EQ(s->beste_serie(jetzt()), 0);
  EXPECT_EQ(geschrieben(), 1);
  EXPECT_EQ(s->beste_serie(jetzt()), 0);
  EXPECT_EQ(geschrieben(), 1);
  schreiben(Json{{"days", {{"2026-03-11", {{"a", true}}}, {"2026-03-10", {{"a", true}}}}},
                 {"streak_rule", regel(0, "", "2026-03-01")},
                 {"best_streak", 12}});
  s = oeffnen();
  EXPECT_EQ(s->beste_serie(jetzt()), 12);
  EXPECT_EQ(geschrieben(), 0);
  schreiben(Json{{"days", {{"2026-03-11", {{"a", true}}}}}, {"streak_rule", regel(12, "2026-03-10", "2026-03-10")},
                 {"best_streak", 12}});
  EXPECT_EQ(oeffnen()->beste_serie(jetzt()), 13);
  EXPECT_EQ(datei()["best_streak"], 13);
}

TEST_F(StatsTest, TheOlderCountRunsOverDaysWithWords) {
  auto s = oeffnen();
  const Json w = Json{{"w", 3}};
  const Json fuenf = {{"2024-05-01", w}, {"2024-05-02", w}, {"2024-05-03", w}, {"2024-05-04", w}, {"2024-05-05", w}};
  using Paar = std::pair<long long, std::string>;
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 5), false, &fuenf), (Paar{5, "2024-05-05"}));
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 6), false, &fuenf), (Paar{5, "2024-05-05"}));
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 7), false, &fuenf), (Paar{0, ""}));
  const Json luecke = {{"2024-05-01", w}, {"2024-05-03", w}, {"2024-05-04", w}, {"2024-05-05", w},
                       {"2024-5-2", w}, {"2024-05-02", "x"}};
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 5), false, &luecke), (Paar{3, "2024-05-05"}));
  const Json leer = {{"2024-05-05", {{"w", 0}}}, {"2024-05-04", {{"w", -2}}}, {"2024-05-03", {{"w", "viel"}}}};
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 5), false, &leer), (Paar{0, ""}));
  const Json fremd = {{"2024-05-05", {{"w", 3}, {"a", false}}}, {"2024-05-04", {{"w", 3}, {"a", true}}}};
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 5), true, &fremd), (Paar{1, "2024-05-04"}));
  EXPECT_EQ(s->_legacy_streak(um(2024, 5, 5), false, &fremd), (Paar{2, "2024-05-05"}));
}

TEST_F(StatsTest, AnOldStreakIsProvenOnceBeforeTheFirstBooking) {
  const Json w = Json{{"w", 3}};
  const auto alte_datei = [&] {
    schreiben(Json{{"days", {{"2026-03-10", w}, {"2026-03-09", w}, {"2026-03-08", w}, {"2026-03-07", w}, {"2026-03-06", w}}}});
    return oeffnen();
  };
  auto s = alte_datei();
  EXPECT_EQ(s->streak_rule(), regel(5, "2026-03-10", "2026-03-11"));
  EXPECT_TRUE(s->preserve_streak(7, "2026-03-10"));
  EXPECT_EQ(s->streak_rule(), regel(7, "2026-03-10", "2026-03-11"));
  EXPECT_FALSE(s->preserve_streak(9, "2026-03-10"));
  s = alte_datei();
  EXPECT_TRUE(s->preserve_streak(3, "2026-03-11"));
  EXPECT_EQ(s->streak_rule(), regel(5, "2026-03-10", "2026-03-11"));
  for (const auto& [anzahl, tag] : std::vector<std::pair<Json, std::string>>{
           {8, "2026-03-09"}, {0, "2026-03-11"}, {8, "gestern"}, {"acht", "2026-03-11"}}) {
    SCOPED_TRACE(anzahl.dump() + " " + tag);
    EXPECT_FALSE(alte_datei()->preserve_streak(anzahl, tag));
  }
  s = alte_datei();
  s->record(1, 1.0, jetzt());
  EXPECT_FALSE(s->preserve_streak(8, "2026-03-11"));
}

TEST_F(StatsTest, TheServersStreakRaisesTheLocalOneOnly) {
  struct Fall {
    Json anzahl;
    bool heute_aktiv;
    long long lokal;  // days with speech up to yesterday
    bool angenommen;
    long long danach;
  };
  const Fall faelle[] = {
      {30, true, 11, true, 30},  {30, false, 12, true, 30}, {30, false, 30, false, 30}, {30, true, 30, false, 31},
      {1, true, 0, false, 1},    {0, false, 0, false, 0},   {-4, false, 0, false, 0},   {36601, false, 0, false, 0},
      {36600, false, 0, true, 36600}, {nullptr, false, 0, false, 0}, {"viel", false, 0, false, 0},
      {12.9, false, 0, true, 12},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.anzahl.dump() + (f.heute_aktiv ? " heute" : ""));
    Json tage = Json::object();
    for (long long i = 1; i <= f.lokal; ++i) tage[_day(jetzt() - 86400.0 * static_cast<double>(i))] = {{"a", true}};
    if (f.heute_aktiv) tage["2026-03-11"] = {{"a", true}};
    schreiben(Json{{"days", tage}, {"streak_rule", regel(0, "", "2026-03-01")}});
    auto s = oeffnen();
    EXPECT_EQ(s->adopt_server_streak(f.anzahl), f.angenommen);
    EXPECT_EQ(s->streak_days(jetzt()), f.danach);
    if (f.angenommen) {
      EXPECT_EQ(oeffnen()->streak_rule()["anchor_day"], "2026-03-10");  // loads again
    }
  }
}

TEST_F(StatsTest, SeedingBooksTheHistoryOnceAndCarriesItsStreak) {
  const auto eintrag = [](double ts, Json words, Json dauer) { return Json{{"ts", ts}, {"words", words}, {"duration", dauer}}; };
  auto s = oeffnen();
  Json items = Json::array();
  for (int i = 1; i <= 4; ++i) items.push_back(eintrag(um(2026, 3, 6 + i, 9), 10, 4.0));
  items.push_back(eintrag(um(2026, 3, 11, 9), 0, 2.0));
  items.push_back(eintrag(um(2026, 3, 11, 10), 5, 3.0));
  Json aus = eintrag(um(2026, 3, 11, 10), 100, 3.0);
  aus["record_stats"] = false;
  items.push_back(aus);
  items.push_back(eintrag(0, 100, 3.0));
  items.push_back(eintrag(-5, 100, 3.0));
  items.push_back(Json{{"ts", um(2026, 3, 5)}, {"words", 7}});
  Json mit_sprache = eintrag(um(2026, 3, 4), 0, 1.0);
  mit_sprache["activity_ts"] = Json::array({um(2026, 3, 4)});
  items.push_back(mit_sprache);
  s->seed_from_history(items);
  const Json tage = s->raw_days();
  EXPECT_EQ(tage["2026-03-11"]["w"], 5);
  EXPECT_EQ(tage["2026-03-11"]["d"], 2);
  EXPECT_EQ(tage["2026-03-11"]["s"], 5.0);
  EXPECT_EQ(tage["2026-03-11"]["a"], false);
  EXPECT_EQ(tage["2026-03-05"]["s"], 0.0);
  EXPECT_FALSE(tage["2026-03-04"].contains("a"));
  EXPECT_EQ(s->total_words(), 52);
  EXPECT_EQ(s->streak_rule(), regel(5, "2026-03-11", "2026-03-11"));
  EXPECT_EQ(s->streak_days(jetzt()), 5);
  EXPECT_EQ(s->woerter_seit(0), 0);
  EXPECT_EQ(geschrieben(), 1);
  s->seed_from_history(items);
  EXPECT_EQ(s->total_words(), 52);
  EXPECT_EQ(geschrieben(), 1);
}

TEST_F(StatsTest, SeedingDoesNothingOnAFileThatExistedOrAfterABooking) {
  schreiben(Json{{"days", Json::object()}, {"streak_rule", regel(0, "", "2026-03-01")}});
  auto s = oeffnen();
  s->seed_from_history(Json::array({Json{{"ts", jetzt()}, {"words", 3}}}));
  EXPECT_EQ(s->total_words(), 0);
  EXPECT_EQ(geschrieben(), 0);
  fs::remove(_path_for({}));
  s = oeffnen();
  s->record(1, 1.0, jetzt());
  s->seed_from_history(Json::array({Json{{"ts", jetzt()}, {"words", 3}}}));
  EXPECT_EQ(s->total_words(), 1);
  // An empty history closes the window and writes the file.
  fs::remove(_path_for({}));
  s = oeffnen();
  s->seed_from_history(Json::array());
  EXPECT_EQ(datei()["streak_rule"], regel(0, "", "2026-03-11"));
  EXPECT_FALSE(s->preserve_streak(3, "2026-03-11"));
}

TEST_F(StatsTest, SeedingJoinsSpeechOfTodayToTheCarriedRun) {
  auto s = oeffnen();
  Json items = Json::array();
  for (int i = 1; i <= 4; ++i) items.push_back(Json{{"ts", um(2026, 3, 6 + i)}, {"words", 3}, {"duration", 1.0}});
  items.push_back(Json{{"ts", jetzt()}, {"words", 3}, {"duration", 1.0}, {"activity_ts", {jetzt()}}});
  s->seed_from_history(items);
  EXPECT_EQ(s->streak_rule(), regel(4, "2026-03-10", "2026-03-11"));
  EXPECT_EQ(s->streak_days(jetzt()), 5);
}

TEST_F(StatsTest, TheActivityTimesAreTheSpeechOfTheLastNinetyDays) {
  const double jetzt_t = jetzt();
  schreiben(Json{{"days",
                  {{"2026-03-11", {{"a", true}, {"activity_at", jetzt_t - 10}}},
                   {"2026-03-10", {{"a", true}, {"activity_at", jetzt_t - 10}}},
                   {"2026-03-09", {{"a", "true"}, {"activity_at", jetzt_t - 20}}},
                   {"2025-12-11", {{"a", true}, {"activity_at", jetzt_t - 7776000.0}}},
                   {"2025-12-10", {{"a", true}, {"activity_at", jetzt_t - 7776001.0}}},
                   {"2026-03-12", {{"a", true}, {"activity_at", jetzt_t + 1}}},
                   {"2026-03-08", {{"a", true}}}}},
                 {"streak_rule", regel(0, "", "2026-03-01")}});
  EXPECT_EQ(oeffnen()->activity_times_bis(jetzt_t), (std::vector<double>{jetzt_t - 7776000.0, jetzt_t - 10}));
}

}  // namespace
}  // namespace quorvel::stats::testhilfe
