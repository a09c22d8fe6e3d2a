// The account's copy of the usage figures united with this device's:
// per device the larger version, per day the sum, old days compacted.
#include <gtest/gtest.h>

#include <ctime>

#include "records/stats.h"
#include "records/stats_abgleich.h"
#include "scoped_env.h"

namespace quorvel::stats::abgleich {
namespace {

Json anteil(long long w, long long d = 0, double s = 0.0) { return Json{{"w", w}, {"d", d}, {"s", s}}; }
Json tag(Json g) { return Json{{"g", std::move(g)}}; }

TEST(StatsAbgleich, DaysUniteByDeviceMaximumAndDaySum) {
  struct Fall {
    const char* wie;
    Json server;  // the day in the server's copy (null: none)
    Json lokal;   // the day in the device's copy
    Json g;       // the united breakdown
    long long w;
    long long d;
    double s;
  };
  const Fall faelle[] = {
      {"two devices add up", tag({{"A", anteil(60, 3, 30.0)}}), tag({{"B", anteil(40, 2, 20.0)}}),
       {{"A", anteil(60, 3, 30.0)}, {"B", anteil(40, 2, 20.0)}}, 100, 5, 50.0},
      {"one device: the larger version", tag({{"A", anteil(60)}}), tag({{"A", anteil(75)}}), {{"A", anteil(75)}}, 75,
       0, 0.0},
      {"each figure on its own", tag({{"A", anteil(80, 1, 10.0)}}), tag({{"A", anteil(70, 2, 12.5)}}),
       {{"A", anteil(80, 2, 12.5)}}, 80, 2, 12.5},
      {"an older day without breakdown may hold the device already", Json{{"w", 60}, {"d", 2}},
       tag({{"B", anteil(40)}}), {{"?", anteil(60, 2)}, {"B", anteil(40)}}, 60, 2, 0.0},
      {"a stored value above the breakdown stays", Json{{"w", 100}, {"g", {{"A", anteil(60)}}}},
       tag({{"A", anteil(50)}}), {{"A", anteil(60)}}, 100, 0, 0.0},
      {"the server copy alone", tag({{"A", anteil(5, 1, 2.0)}}), nullptr, {{"A", anteil(5, 1, 2.0)}}, 5, 1, 2.0},
      {"a part that is no map is left out", tag({{"A", "viel"}, {"B", anteil(3)}}), nullptr, {{"B", anteil(3)}}, 3,
       0, 0.0},
  };
  for (const Fall& f : faelle) {
    Json server = Json::object(), lokal = Json::object();
    if (!f.server.is_null()) server["2026-12-20"] = f.server;
    if (!f.lokal.is_null()) lokal["2026-12-20"] = f.lokal;
    const Json ergebnis = merge_stats(lokal, server);
    ASSERT_TRUE(ergebnis.contains("2026-12-20")) << f.wie;
    const Json& t = ergebnis["2026-12-20"];
    EXPECT_EQ(t["g"], f.g) << f.wie;
    EXPECT_EQ(t["w"], f.w) << f.wie;
    EXPECT_EQ(t["d"], f.d) << f.wie;
    EXPECT_DOUBLE_EQ(t["s"].get<double>(), f.s) << f.wie;
    EXPECT_FALSE(t.contains("a")) << f.wie;
    EXPECT_FALSE(t.contains("k")) << f.wie;
    // Merging the result again with the same server copy changes nothing.
    EXPECT_EQ(merge_stats(ergebnis, server), ergebnis) << f.wie;
  }
}

TEST(StatsAbgleich, SpokenActivityFolderListsAndWhatIsNoDay) {
  const Json server = {{"2026-12-20", {{"g", {{"A", anteil(1)}}}, {"a", true}, {"activity_at", 500}, {"k", {"B"}}}},
                       {"2026-12-21", {{"g", {{"A", anteil(1)}}}, {"a", 1}, {"activity_at", 100}}},
                       {"2026-12-22", "kein Tag"}};
  const Json lokal = {{"2026-12-20", {{"g", {{"B", anteil(2)}}}, {"a", false}, {"k", {"A", "B"}}}},
                      {"2026-12-21", {{"g", {{"B", anteil(2)}}}}},
                      {"2026-12-22", 7}};
  Json ergebnis = merge_stats(lokal, server);
  EXPECT_EQ(ergebnis["2026-12-20"]["a"], true);
  EXPECT_EQ(ergebnis["2026-12-20"]["activity_at"], 500);
  EXPECT_EQ(ergebnis["2026-12-20"]["k"], Json({"A", "B"}));
  // The number 1 is not true, and a moment without it is ignored.
  EXPECT_EQ(ergebnis["2026-12-21"]["a"], false);
  EXPECT_FALSE(ergebnis["2026-12-21"].contains("activity_at"));
  EXPECT_FALSE(ergebnis.contains("2026-12-22"));

  // An earlier moment of the device wins.
  Json frueher = lokal;
  frueher["2026-12-20"]["a"] = true;
  frueher["2026-12-20"]["activity_at"] = 300;
  EXPECT_EQ(merge_stats(frueher, server)["2026-12-20"]["activity_at"], 300);

  // A record whose figures read as no number takes no part, from either
  // side; the other side's record of that day and every other day still merge.
  const Json kaputt[] = {tag({{"A", Json{{"w", "viele"}}}}), Json{{"w", Json::array()}}, Json{{"w", 1e300}},
                         Json{{"d", "zwei"}}, tag({{"?", Json{{"s", Json::object()}}}})};
  for (const Json& k : kaputt) {
    SCOPED_TRACE(k.dump());
    EXPECT_EQ(merge_stats(Json{{"2026-12-20", k}}, nullptr), Json::object());
    const Json vereint = merge_stats(Json{{"2026-12-20", k}, {"2026-12-21", tag({{"B", anteil(2)}})}},
                                     Json{{"2026-12-20", tag({{"A", anteil(1)}})}, {"2026-12-22", k}});
    EXPECT_EQ(vereint["2026-12-20"]["w"], 1);
    EXPECT_EQ(vereint["2026-12-21"]["w"], 2);
    EXPECT_FALSE(vereint.contains("2026-12-22"));
  }
  // The stored day values of a day with breakdown are only a floor.
  EXPECT_EQ(merge_stats(Json{{"2026-12-20", {{"w", "viele"}, {"g", {{"A", anteil(4)}}}}}}, nullptr)["2026-12-20"]["w"],
            4);
}

TEST(StatsAbgleich, TheBundleCompactsDaysOlderThanSixtyDays) {
  quorvel::testing::ScopedEnv tz("TZ", "UTC");
  ::tzset();
  const double jetzt = 1798545600.0;  // 2026-12-29 12:00 UTC
  const double tag_s = 86400.0;
  const auto schluessel = [&](int tage_zurueck) { return _day(jetzt - tage_zurueck * tag_s); };
  const Json lokal = {{"days", {{schluessel(61), tag({{"A", anteil(3)}, {"B", anteil(4)}})},
                                {schluessel(60), tag({{"A", anteil(5)}})}}}};
  const Json server = {{"days", {{schluessel(61), tag({{"C", anteil(1)}})}}}, {"sonst", 1}};
  const Json ergebnis = merge_stats_bundle(lokal, server, jetzt);
  ASSERT_EQ(ergebnis.size(), 1u);
  const Json& alt = ergebnis["days"][schluessel(61)];
  EXPECT_EQ(alt["g"], Json({{"?", anteil(8)}}));
  EXPECT_EQ(alt["k"], Json({"A", "B", "C"}));
  EXPECT_EQ(alt["w"], 8);
  EXPECT_EQ(ergebnis["days"][schluessel(60)]["g"], Json({{"A", anteil(5)}}));

  // No server copy: the device's days, parts normalised, old ones compacted.
  const Json allein = merge_stats_bundle(lokal, nullptr, jetzt);
  EXPECT_EQ(allein["days"][schluessel(61)]["k"], Json({"A", "B"}));
  EXPECT_EQ(allein["days"][schluessel(61)]["w"], 7);
  // Compaction keeps the day values: merging the compacted copy again keeps them.
  EXPECT_EQ(merge_stats_bundle(lokal, ergebnis, jetzt)["days"][schluessel(61)]["w"], 8);
  EXPECT_EQ(merge_stats_bundle(Json(), Json(), jetzt), Json({{"days", Json::object()}}));
}

}  // namespace
}  // namespace quorvel::stats::abgleich
