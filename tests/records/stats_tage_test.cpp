// Day values from device shares, the floor, folding old days, and the day
// map's exchange with the account sync.
#include <atomic>
#include <thread>

#include "stats_fixture.h"

namespace quorvel::stats::testhilfe {
namespace {

constexpr const char* GERAET = "a1b2c3d4e5f6";

Json anteil(long long w, long long d = 0, double s = 0.0) { return Json{{"w", w}, {"d", d}, {"s", s}}; }

TEST_F(StatsTest, TheDaySumAddsDevicesAndComparesTheUnknownShare) {
  struct Fall {
    const char* wie;
    Json satz;
    long long w;
  };
  const Fall faelle[] = {
      {"no breakdown", {{"w", 100}, {"d", 5}, {"s", 300.0}}, 100},
      {"two devices", {{"w", 60}, {"g", {{"A", anteil(60)}, {"B", anteil(40)}}}}, 100},
      {"unknown share floored by the record", {{"w", 160}, {"g", {{"?", anteil(100)}, {"A", anteil(60)}}}}, 160},
      {"unknown share wins", {{"w", 0}, {"g", {{"?", anteil(100)}, {"A", anteil(60)}}}}, 100},
      {"a folded device comes back", {{"w", 100}, {"k", {"A", "B"}}, {"g", {{"?", anteil(100)}, {"A", anteil(70)}}}}, 100},
      {"and a new one joins",
       {{"w", 100}, {"k", {"A", "B"}}, {"g", {{"?", anteil(100)}, {"A", anteil(70)}, {"C", anteil(10)}}}}, 110},
      {"shares that are no maps", {{"w", 1}, {"g", {{"?", 500}, {"A", "x"}, {"B", anteil(40)}}}}, 40},
      {"text numbers", {{"w", " 7 "}, {"g", Json::object()}}, 7},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    EXPECT_EQ(tagessumme(f.satz).w, f.w);
  }
  EXPECT_EQ(tagessumme(Json{{"w", 100}, {"d", 5}, {"s", 300.0}}), (Werte{100, 5, 300.0}));
  EXPECT_THROW(tagessumme(Json{{"w", "viel"}}), std::invalid_argument);
  EXPECT_THROW(tagessumme(Json{{"g", {{"A", {{"w", Json::array()}}}}}}), std::invalid_argument);
}

TEST_F(StatsTest, TheDayFloorIsTheMaximumNeverTheSum) {
  const Json a = anteil(10, 2, 5.0), b = anteil(8, 3, 4.0), kaputt = Json{{"w", "viel"}, {"d", 9}, {"s", 1.0}};
  EXPECT_EQ(tagesboden({&a, &b}), (Werte{10, 3, 5.0}));
  EXPECT_EQ(tagesboden({}), Werte{});
  EXPECT_EQ(tagesboden({nullptr}), Werte{});
  EXPECT_EQ(tagesboden({&kaputt, &a}), (Werte{10, 9, 5.0}));
}

TEST_F(StatsTest, TheDeviceListKeepsOnlyNamedDevices) {
  using Liste = std::vector<std::string>;
  EXPECT_EQ(_geraeteliste(Json{{"k", {"B2", "", "?", 7, "A1", "B2"}}}), (Liste{"B2", "A1", "B2"}));
  EXPECT_EQ(_geraeteliste(Json{{"k", "A1"}}), Liste{});
  EXPECT_EQ(_geraeteliste(Json("text")), Liste{});
}

TEST_F(StatsTest, OldDaysFoldIntoOneShareAndFoldAgainUnchanged) {
  const double mittag = um(2026, 3, 31, 12);
  const Json tage = {
      {"2026-01-30", {{"w", 5}, {"g", {{"A1", anteil(5)}}}}},
      {"2026-01-29", {{"w", 5}, {"g", {{"A1", anteil(5)}}}}},
      {"2025-12-01",
       {{"w", 100}, {"d", 3}, {"s", 50.0}, {"a", true}, {"activity_at", 1.7e9},
        {"g", {{"B2", anteil(40, 1, 20.0)}, {"A1", anteil(60, 2, 30.0)}}}}},
      {"2025-11-01", {{"w", 90}, {"g", {{"?", anteil(90)}, {"C3", anteil(30)}}}}},
      {"2025-10-01", {{"w", 4}}},
      {"2025-10-02", {{"w", 4}, {"g", "kaputt"}}},
      {"2025-10-03", {{"w", 4}, {"g", {{"?", anteil(4)}}}}},
      {"2025-10-04", 17},
  };
  const Json eins = verdichte(tage, mittag);
  EXPECT_EQ(eins["2026-01-30"], tage["2026-01-30"]);
  EXPECT_EQ(eins["2026-01-29"]["g"], (Json{{"?", anteil(5, 0, 0.0)}}));
  const Json& dez = eins["2025-12-01"];
  EXPECT_EQ(dez["g"], (Json{{"?", anteil(100, 3, 50.0)}}));
  EXPECT_EQ(dez["k"], Json::array({"A1", "B2"}));
  EXPECT_EQ(dez["a"], true);
  EXPECT_EQ(dez["activity_at"], 1.7e9);
  EXPECT_EQ(eins["2025-11-01"]["k"], Json::array({"C3"}));
  EXPECT_EQ(eins["2025-11-01"]["w"], 90);
  EXPECT_EQ(eins["2025-10-01"], tage["2025-10-01"]);
  EXPECT_EQ(eins["2025-10-02"], tage["2025-10-02"]);
  EXPECT_FALSE(eins["2025-10-03"].contains("k"));
  EXPECT_FALSE(eins.contains("2025-10-04"));
  EXPECT_EQ(verdichte(eins, mittag), eins);
  EXPECT_EQ(verdichte(Json::object(), mittag), Json::object());
  EXPECT_EQ(verdichte(nullptr, mittag), Json::object());
}

TEST_F(StatsTest, TheMergedMapComesBackFlooredAndKeepsTheLocalMeasurements) {
  auto s = oeffnen();
  s->record(50, 10.0, um(2026, 3, 10));
  s->record(5, 1.0, um(2026, 3, 9));
  (void)s->merker_setzen("export");
  Json kopie = s->raw_days();
  kopie["2026-03-10"]["w"] = 999;
  kopie["2026-03-10"]["g"][GERAET]["w"] = 999;
  EXPECT_EQ(s->raw_days()["2026-03-10"]["w"], 50);  // a copy
  s->set_raw_days(Json{{"2026-03-10", {{"w", 1}, {"d", 1}, {"s", 1.0}, {"x", "bleibt"}}},
                       {"2026-03-08", {{"w", 7}, {"g", {{"B", anteil(7, 1, 2.0)}}}}},
                       {"2026-03-07", "kaputt"}});
  const Json tage = s->raw_days();
  EXPECT_EQ(tage["2026-03-10"]["w"], 50);
  EXPECT_EQ(tage["2026-03-10"]["x"], "bleibt");
  EXPECT_FALSE(tage.contains("2026-03-09"));
  EXPECT_FALSE(tage.contains("2026-03-07"));
  EXPECT_EQ(tage["2026-03-08"]["w"], 7);
  EXPECT_TRUE(s->merker_hat("export"));
  EXPECT_EQ(s->diktat_bestwerte()["woerter"], 50);
  s->set_raw_days(nullptr);
  EXPECT_EQ(datei()["days"], Json::object());
  EXPECT_EQ(datei()["merker"], Json::array({"export"}));
}

TEST_F(StatsTest, AnUnreadableMergedDayChangesNothing) {
  auto s = oeffnen();
  s->record(5, 1.0, jetzt());
  const Json vorher = datei();
  // Dropped, and the day keeps what it had; the other days of the map still arrive.
  for (const Json& kaputt : {Json{{"w", "viel"}}, Json{{"w", 1e300}}, Json(3), Json{{"g", {{"A", {{"d", "x"}}}}}}}) {
    SCOPED_TRACE(kaputt.dump());
    ASSERT_NO_THROW(s->set_raw_days(Json{{"2026-03-11", kaputt}, {"2026-03-01", {{"w", 2}}}}));
    EXPECT_EQ(datei()["days"]["2026-03-11"], vorher["days"]["2026-03-11"]);
    EXPECT_EQ(s->total_words(), 7);
  }
}

TEST_F(StatsTest, DayRecordsNoFigureCouldReadAreDroppedAtLoad) {
  const std::string key = "abcdef0123456789";
  const Json gut{{"w", 4}, {"d", 1}, {"s", 2.0}};
  schreiben(Json{{"days",
                  {{"2026-03-02", gut},
                   {"2026-03-03", {{"w", "viele"}, {"d", 1}}},
                   {"2026-03-04", 3},
                   {"2026-03-05", {{"w", 1e300}}},
                   {"2026-03-06", {{"w", 9}, {"g", {{"A", {{"w", "neun"}}}}}}},
                   {"2026-03-07", {{"w", "x"}, {"g", {{"A", gut}}}}}}},
                 {"streak_rule", regel(0, "", "2026-03-01")}},
            key);
  auto s = oeffnen(key);
  EXPECT_TRUE(s->ist_lesbar());
  // None of the readers raises, the badges' among them.
  EXPECT_EQ(s->total_words(), 4);
  EXPECT_EQ(s->total_dictates(), 1);
  EXPECT_EQ(s->tage_mit_mindestens(1), 1);
  EXPECT_EQ(s->wochentag_werte()[0].w, 4);  // 2026-03-02 is a Monday
  EXPECT_EQ(s->day_word_map(), (Json{{"2026-03-02", 4}}));
  s->record(1, 1.0, jetzt());
  EXPECT_EQ(datei(key)["days"].size(), 2u);
}

TEST_F(StatsTest, ABookingDuringASyncNeitherShrinksNorVanishes) {
  auto s = oeffnen();
  s->record(10, 1.0, um(2026, 3, 10));
  const Json kopie = s->raw_days();  // the sync starts
  s->record(4, 1.0, um(2026, 3, 10));
  s->record(3, 1.0, jetzt(), std::vector<double>{jetzt()});
  Json vom_server = kopie;
  vom_server["2026-03-10"]["g"]["B"] = anteil(20, 1, 1.0);
  s->set_raw_days(vom_server);
  const Json tage = s->raw_days();
  EXPECT_EQ(tage["2026-03-10"]["w"], 34);
  EXPECT_EQ(tage["2026-03-10"]["g"][GERAET]["w"], 14);
  EXPECT_EQ(tage["2026-03-11"]["w"], 3);
  EXPECT_EQ(tage["2026-03-11"]["a"], true);
}

TEST_F(StatsTest, TheFirstMergeTakesTheStreakAnchorFromTheImportedDays) {
  auto s = oeffnen();
  s->set_raw_days(Json{{"2026-03-10", {{"w", 3}, {"a", true}}},
                       {"2026-03-09", {{"w", 3}}},
                       {"2026-03-08", {{"w", 3}, {"a", false}}},
                       {"2026-03-07", {{"w", 3}}}});
  EXPECT_EQ(s->streak_rule(), regel(2, "2026-03-10", "2026-03-11"));
  s->set_raw_days(Json{{"2026-03-11", {{"w", 3}}}, {"2026-03-10", {{"w", 3}}}});
  EXPECT_EQ(s->streak_rule(), regel(2, "2026-03-10", "2026-03-11"));
  EXPECT_FALSE(s->preserve_streak(5, "2026-03-11"));
}

// Bookings on a worker while the interface reads and a sync replaces the
// days: every read sees whole bookings, and none is lost.
TEST_F(StatsTest, BookingsReadsAndASyncRunSideBySide) {
  auto s = oeffnen();
  constexpr int BUCHUNGEN = 60;
  std::atomic<bool> fertig{false};
  std::thread arbeiter([&] {
    for (int i = 0; i < BUCHUNGEN; ++i) s->record(2, 1.0, jetzt());
    fertig = true;
  });
  long long zuletzt = 0;
  int syncs = 0;
  while (!fertig.load()) {
    const long long w = s->total_words();
    EXPECT_EQ(w % 2, 0);
    EXPECT_GE(w, zuletzt);
    zuletzt = w;
    (void)s->streak_days(jetzt());
    (void)s->tagesreihe("2026-03-01", "2026-03-11");
    if (syncs++ % 25 == 0) s->set_raw_days(s->raw_days());
  }
  arbeiter.join();
  EXPECT_EQ(s->total_words(), 2 * BUCHUNGEN);
  EXPECT_EQ(oeffnen()->total_words(), 2 * BUCHUNGEN);
}

}  // namespace
}  // namespace quorvel::stats::testhilfe
