#include "models/perf_tracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>
#include <limits>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "models/optimizer.h"
#include "models/perf_governor.h"
#include "data_folders.h"
#include "schreib_halt.h"
#include "test_files.h"

namespace quorvel::telemetry {
namespace {

using Json = nlohmann::ordered_json;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Checked by hand against the rules of every member.
constexpr const char* GOLDEN_PERF = R"({
  "t_fenster_median": 4.5,
  "t_fenster_median_kurz": 4.5,
  "t_fenster_p90": 5.0,
  "verlauf": [
    4.0,
    5.0,
    4.5
  ],
  "rtf": 0.15,
  "rtf_altstand": 0.0,
  "load_ms": 1234.6,
  "n_samples": 3,
  "n_verlauf": 3,
  "errors": 1,
  "error_streak": 1,
  "slow_streak": 0,
  "fast_streak": 0,
  "last_change_ts": 0.0,
  "format": 2,
  "messkontext": "8032bd608ca51121ce8248fa",
  "zeit_start": 1000000,
  "zeit_ende": 1000030,
  "t_erfolg": [
    2.5,
    0.3333333333333333
  ],
  "t_fehlzeit": [
    7.25
  ],
  "n_erfolg_zeit": 2,
  "n_fehlzeit": 1,
  "t_fehl_median": 7.25,
  "t_fehl_p90": 7.25,
  "n_codes": 4,
  "n_erfolg": 2,
  "n_tipper": 0,
  "n_stille": 1,
  "n_stimmgrenzfall": 0,
  "n_nullaufnahme": 0,
  "n_vad_still": 1,
  "n_leise_stimme": 1,
  "n_unbestaetigt": 0,
  "n_schutz": 0,
  "n_laden": 1,
  "load_wait_ms": 80.0,
  "ausgaenge": [
    {
      "code": "D-000",
      "kalt": true,
      "neu": false,
      "tor": ""
    },
    {
      "code": "D-401",
      "kalt": false,
      "neu": true,
      "tor": "leise_stimme"
    },
    {
      "code": "D-101",
      "kalt": false,
      "neu": false,
      "tor": "keine_stimme"
    },
    {
      "code": "D-000",
      "kalt": false,
      "neu": false,
      "tor": ""
    }
  ],
  "t_gesamt_median": 1.417,
  "t_gesamt_p90": 2.5,
  "t_gesamt": [
    2.5,
    7.25,
    0.333
  ],
  "n_gesamt": 4,
  "codes": [
    "D-000",
    "D-401",
    "D-101",
    "D-000"
  ],
  "kaltstart_anteil": 0.25,
  "neuversuch_anteil": 0.25,
  "n_kaltstart": 1,
  "n_neuversuch": 1,
  "fehler_anteil": 0.25,
  "fehlercode_haeufigst": "D-401",
  "erfolg_zeiten": [
    1000000.0,
    1000030.0
  ],
  "zeit_erfolg_ende": 1000030
})";

class PerfTrackerTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  std::filesystem::path datei() const { return work() / "mess" / "perf-asr-x.json"; }
  std::unique_ptr<PerfTracker> neu() {
    return std::make_unique<PerfTracker>(datei(), [this] { return uhr; });
  }
  Json gespeichert() const { return json_text::parse(testing::read_file(datei())); }
  void schreibe(const Json& inhalt) { testing::write_file(datei(), json_text::dump(inhalt)); }
  // Books window times as one-window dictations.
  static void buche(PerfTracker& t, std::initializer_list<double> werte) {
    for (double w : werte) t.record_transcribe(w, 30.0);
  }

  double uhr = 1'000'000.0;
};

TEST(PerfTrackerStatistik, MedianAndNearestRankP90) {
  EXPECT_EQ(_median({3, 1, 2}), 2.0);
  EXPECT_EQ(_median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(_median({}), 0.0);
  std::vector<double> zwanzig;
  for (int i = 1; i <= 20; ++i) zwanzig.push_back(i);
  EXPECT_EQ(_p90(zwanzig), 18.0) << "two of twenty may lie above it";
  EXPECT_EQ(_p90({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 9.0);
  EXPECT_EQ(_p90({1, 2, 3, 4, 5, 6, 7, 8, 9}), 9.0);
  EXPECT_EQ(_p90({}), 0.0);
  EXPECT_EQ(T_ZAEH, optimizer::klassen_grenze("D"));
  EXPECT_EQ(T_LOCKER, optimizer::klassen_grenze("C"));
}

TEST(PerfTrackerStatistik, TheContextKeyFollowsTheFourteenSettingsOnly) {
  Json a{{"backend", "whispercpp"}, {"beam_size", 5}, {"language", "de"}, {"theme", "dark"}};
  const std::string key = context_key(config::ObjektQuelle(a));
  EXPECT_EQ(key.size(), 24u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  Json b = a;
  b["theme"] = "light";
  EXPECT_EQ(context_key(config::ObjektQuelle(b)), key) << "a key outside the fourteen";
  b["beam_size"] = 3;
  EXPECT_NE(context_key(config::ObjektQuelle(b)), key);
  b["beam_size"] = 5.0;
  EXPECT_NE(context_key(config::ObjektQuelle(b)), key) << "5.0 is written as a float";
  // Made once with python3: json.dumps({k: cfg.get(k) for k in KEYS},
  // sort_keys=True), then hashlib.sha256(...).hexdigest()[:24].
  const Json golden{{"backend", "whispercpp"}, {"beam_size", 5}, {"language", "de"}, {"theme", "dark"},
                    {"model_size", "large-v3-turbo"}, {"cpu_threads", nullptr}, {"gpu_device", 0},
                    {"asr_profile", "genau \u00fc"}, {"engine_variant", "cuda"}, {"compute_type", "int8"},
                    {"hw_fingerprint", "ab\"c"}, {"asr_measurement_key", 1.0}};
  EXPECT_EQ(context_key(config::ObjektQuelle(golden)), "b7d933b88ca57db88d017acb");
}

TEST_F(PerfTrackerTest, AFreshTrackerGivesTheFullEmptyRecord) {
  auto t = neu();
  const Json s = t->snapshot();
  EXPECT_EQ(s.size(), 50u);
  EXPECT_EQ(s.begin().key(), "t_fenster_median");
  EXPECT_EQ(std::prev(s.end()).key(), "zeit_erfolg_ende");
  EXPECT_EQ(s["format"], 2);
  EXPECT_EQ(s["t_fenster_p90"], 0.0);
  EXPECT_EQ(s["fehler_anteil"], 0.0);
  EXPECT_EQ(s["fehlercode_haeufigst"], "");
  EXPECT_EQ(s["kaltstart_anteil"], 0.0);
  EXPECT_TRUE(s["verlauf"].is_array() && s["verlauf"].empty());
  EXPECT_EQ(t->median(), 0.0);
  EXPECT_FALSE(std::filesystem::exists(datei())) << "construction never writes";
}

TEST_F(PerfTrackerTest, WindowTimesCountStartedWindowsAndDriveTheStreaks) {
  struct Fall {
    double compute;
    std::optional<double> audio;
    double t_fenster;  // 0: ignored
    long long slow, fast;
  };
  // From slow 0 / fast 0 each time.
  const std::vector<Fall> faelle{
      {4.2, 8.0, 4.2, 0, 1},   {26.0, 45.0, 13.0, 1, 0}, {9.0, 30.0, 9.0, 0, 0},  {9.0, 30.2, 4.5, 0, 1},
      {12.0, 30.0, 12.0, 0, 0}, {6.0, 30.0, 6.0, 0, 1},  {12.0001, 30.0, 12.0001, 1, 0},
      {3.0, std::nullopt, 3.0, 0, 1}, {3.0, -5.0, 3.0, 0, 1}, {3.0, NaN, 3.0, 0, 1}, {3.0, INF, 3.0, 0, 1},
      {3.0, 60.0, 1.5, 0, 1},  {0.0, 8.0, 0.0, 0, 0},    {NaN, 8.0, 0.0, 0, 0},   {INF, 8.0, 0.0, 0, 0},
      {-2.0, 8.0, 0.0, 0, 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.compute);
    std::filesystem::remove(datei());
    auto t = neu();
    t->record_transcribe(0.0, 0.0, true);
    t->record_transcribe(f.compute, f.audio);
    const Json s = t->snapshot();
    EXPECT_EQ(s["error_streak"], 0) << "every booking without the flag clears it";
    EXPECT_EQ(s["n_samples"], f.t_fenster > 0.0 ? 1 : 0);
    if (f.t_fenster > 0.0) {
      EXPECT_DOUBLE_EQ(s["verlauf"][0].get<double>(), std::round(f.t_fenster * 1000) / 1000);
    }
    EXPECT_EQ(s["slow_streak"], f.slow);
    EXPECT_EQ(s["fast_streak"], f.fast);
  }
}

TEST_F(PerfTrackerTest, AFailureIsNoSlownessAndReachesTheFileAtOnce) {
  auto t = neu();
  buche(*t, {13.0, 13.0, 13.0});
  uhr += 1.0;  // inside the throttle
  t->record_transcribe(0.0, 0.0, true);
  const Json s = gespeichert();
  EXPECT_EQ(s["slow_streak"], 3);
  EXPECT_EQ(s["fast_streak"], 0);
  EXPECT_EQ(s["errors"], 1);
  EXPECT_EQ(s["error_streak"], 1);
  EXPECT_EQ(s["n_samples"], 3);
  EXPECT_EQ(s["verlauf"].size(), 3u);
}

TEST_F(PerfTrackerTest, TheRingKeepsTwentyAndTheOldFactorGoesWithTheThirdValue) {
  schreibe({{"rtf_altstand", 0.4}});
  auto t = neu();
  EXPECT_EQ(t->alt_rtf(), 0.4);
  buche(*t, {1.0, 2.0});
  EXPECT_EQ(t->alt_rtf(), 0.4);
  buche(*t, {3.0});
  EXPECT_EQ(t->alt_rtf(), 0.0);
  for (int i = 4; i <= 21; ++i) buche(*t, {static_cast<double>(i)});
  const Json s = t->snapshot();
  EXPECT_EQ(s["n_verlauf"], 20);
  EXPECT_EQ(s["verlauf"][0], 2.0) << "the 21st value dropped the oldest";
  EXPECT_EQ(s["t_fenster_median"], 11.5);
  EXPECT_EQ(s["t_fenster_median_kurz"], 16.5);
  EXPECT_EQ(t->median(0), 21.0) << "n 0 uses the newest single value";
  EXPECT_EQ(t->median(50), 11.5);
}

TEST_F(PerfTrackerTest, TotalWaitsBookCodesOutcomesAndTimes) {
  auto t = neu();
  t->record_gesamt(2.5, {.code = "", .kaltstart = true, .neuversuche = 3, .tor_regel = "stille_tor"});
  t->record_gesamt(0.0, {.code = "D-401", .kaltstart = false, .neuversuche = 0, .tor_regel = "keine_stimme"});
  t->record_gesamt(NaN, {.code = "D-303", .kaltstart = false, .neuversuche = 0, .tor_regel = ""});
  t->record_gesamt(4.0, {.code = "D-401", .kaltstart = false, .neuversuche = 0, .tor_regel = ""});
  t->record_gesamt(1.0, {.code = "D-303", .kaltstart = false, .neuversuche = 1, .tor_regel = "leise_stimme"});
  const Json s = t->snapshot();
  EXPECT_EQ(s["codes"], Json({"D-000", "D-401", "D-303", "D-401", "D-303"}));
  EXPECT_EQ(s["ausgaenge"][0], Json({{"code", "D-000"}, {"kalt", true}, {"neu", true}, {"tor", ""}}));
  EXPECT_EQ(s["ausgaenge"][1]["tor"], "keine_stimme");
  EXPECT_EQ(s["n_gesamt"], 5);
  EXPECT_EQ(s["n_neuversuch"], 2) << "one per dictation with retries, whatever their number";
  EXPECT_EQ(s["t_erfolg"], Json({2.5}));
  EXPECT_EQ(s["t_fehlzeit"], Json({4.0, 1.0})) << "no time for 0 and NaN";
  EXPECT_EQ(s["t_gesamt"], Json({2.5, 4.0, 1.0}));
  EXPECT_EQ(s["fehler_anteil"], 0.8);
  EXPECT_EQ(s["fehlercode_haeufigst"], "D-401") << "a tie goes to the code seen first";
  EXPECT_EQ(s["kaltstart_anteil"], 0.2);
  EXPECT_EQ(s["neuversuch_anteil"], 0.4);
  EXPECT_EQ(s["n_vad_still"], 1);
  EXPECT_EQ(s["n_leise_stimme"], 1);
  EXPECT_EQ(s["zeit_start"], 1000000);
}

TEST_F(PerfTrackerTest, CodeRingsAndRoundedShares) {
  auto t = neu();
  for (int i = 0; i < 15; ++i) t->record_gesamt(1.0);
  t->record_gesamt(1.0, {.code = "D-402", .kaltstart = false, .neuversuche = 0, .tor_regel = ""});
  Json s = t->snapshot();
  EXPECT_EQ(s["fehler_anteil"], 0.062) << "1/16 = 0.0625, the half to the even digit";
  EXPECT_EQ(s["fehlercode_haeufigst"], "D-402");
  for (int i = 0; i < 35; ++i) t->record_gesamt(1.0, {.code = "D-101", .kaltstart = false, .neuversuche = 0, .tor_regel = ""});
  s = t->snapshot();
  EXPECT_EQ(s["n_codes"], 50);
  EXPECT_EQ(s["ausgaenge"].size(), 50u);
  EXPECT_EQ(s["n_stille"], 35);
  EXPECT_EQ(s["codes"][0], "D-000") << "the 51st code dropped the oldest";
  EXPECT_EQ(s["n_erfolg"], 14);
}

TEST_F(PerfTrackerTest, OnlyTodaysSuccessesMakeTheTotalWaitMedian) {
  schreibe({{"format", 2},
            {"t_erfolg", {1.0, 2.0, 3.0, 4.0}},
            {"erfolg_zeiten", {uhr - 86400.0, uhr - 86401.0, uhr + 5.0, 0.0}}});
  auto t = neu();
  Json s = t->snapshot();
  EXPECT_EQ(s["n_erfolg_zeit"], 1);
  EXPECT_EQ(s["t_gesamt_median"], 1.0);
  EXPECT_EQ(s["zeit_erfolg_ende"], static_cast<long long>(uhr + 5.0));
  uhr += 100000.0;
  EXPECT_EQ(t->snapshot()["t_gesamt_median"], 0.0) << "all older than a day";
}

TEST_F(PerfTrackerTest, StampsArePaddedWhenAnOlderFileLacksThem) {
  schreibe({{"format", 2}, {"t_erfolg", {1.0, 2.0}}, {"erfolg_zeiten", {5.0}}});
  auto t = neu();
  t->record_gesamt(3.0);
  const Json s = t->snapshot();
  EXPECT_EQ(s["erfolg_zeiten"], Json({0.0, 0.0, uhr}));
  EXPECT_EQ(s["t_erfolg"], Json({1.0, 2.0, 3.0}));
}

TEST_F(PerfTrackerTest, ModelLoadsAreKeptApart) {
  auto t = neu();
  t->record_load(INF, 5.0);
  EXPECT_EQ(t->snapshot()["n_laden"], 0);
  t->record_load(1500.0, NaN);
  const Json s = t->snapshot();
  EXPECT_EQ(s["load_ms"], 1500.0);
  EXPECT_EQ(s["load_wait_ms"], 0.0);
  EXPECT_EQ(s["n_laden"], 1);
  EXPECT_EQ(s["n_samples"], 0) << "a load is no compute time";
}

TEST_F(PerfTrackerTest, AnotherConfigurationEmptiesItsBooksAndKeepsTheLifetime) {
  const Json cfg{{"backend", "whispercpp"}, {"beam_size", 5}};
  auto t = neu();
  t->bind_context(config::ObjektQuelle(cfg));
  uhr += 100.0;
  buche(*t, {13.0, 13.0});
  t->record_transcribe(0.0, 0.0, true);
  t->record_gesamt(2.0);
  t->record_load(900.0);
  t->note_change(uhr);
  buche(*t, {13.0});
  const auto datei_vorher = std::filesystem::last_write_time(datei());
  uhr += 1.0;
  t->bind_context(config::ObjektQuelle(cfg));
  EXPECT_EQ(std::filesystem::last_write_time(datei()), datei_vorher) << "the same configuration writes nothing";
  EXPECT_EQ(t->snapshot()["n_gesamt"], 1);

  Json anders = cfg;
  anders["beam_size"] = 3;
  t->bind_context(config::ObjektQuelle(anders));
  const Json s = gespeichert();
  EXPECT_EQ(s["messkontext"], context_key(config::ObjektQuelle(anders)));
  EXPECT_EQ(s["n_verlauf"], 0);
  EXPECT_EQ(s["n_gesamt"], 0);
  EXPECT_EQ(s["n_laden"], 0);
  EXPECT_EQ(s["slow_streak"], 0);
  EXPECT_EQ(s["codes"], Json::array());
  EXPECT_EQ(s["n_samples"], 3);
  EXPECT_EQ(s["errors"], 1);
  EXPECT_EQ(s["error_streak"], 0);
  EXPECT_EQ(s["last_change_ts"], 1000100.0);
}

TEST_F(PerfTrackerTest, ALevelChangeAndAnotherComputerDropTheWindowTimes) {
  schreibe({{"rtf_altstand", 0.3}, {"t_gesamt", {2.0}}});
  for (const bool wechsel : {true, false}) {
    SCOPED_TRACE(wechsel ? "note_change" : "vergessen");
    auto t = neu();
    t->record_transcribe(0.0, 0.0, true);
    buche(*t, {13.0});
    t->record_gesamt(1.0);
    const auto vorher = t->snapshot();
    uhr += 1.0;
    if (wechsel) {
      t->note_change(4242.0);
    } else {
      t->vergessen();
    }
    const Json s = gespeichert();
    EXPECT_EQ(s["verlauf"], Json::array());
    EXPECT_EQ(s["slow_streak"], 0);
    EXPECT_EQ(s["fast_streak"], 0);
    EXPECT_EQ(s["n_samples"], vorher["n_samples"]);
    EXPECT_EQ(s["error_streak"], 0);
    EXPECT_EQ(s["t_gesamt"], vorher["t_gesamt"]);
    EXPECT_EQ(s["rtf_altstand"], wechsel ? 0.3 : 0.0);
    EXPECT_EQ(s["last_change_ts"], wechsel ? 4242.0 : vorher["last_change_ts"].get<double>());
    std::filesystem::remove(datei());
    schreibe({{"rtf_altstand", 0.3}, {"t_gesamt", {2.0}}});
  }
}

TEST_F(PerfTrackerTest, RoutineWritesAreThrottledByTheTrackersClock) {
  auto t = neu();
  t->record_gesamt(1.0);  // the first of a context: forced
  ASSERT_EQ(gespeichert()["n_gesamt"], 1);
  uhr += 9.9;
  t->record_gesamt(1.0);
  EXPECT_EQ(gespeichert()["n_gesamt"], 1);
  uhr += 0.2;
  t->record_transcribe(3.0, 8.0);
  EXPECT_EQ(gespeichert()["n_gesamt"], 2) << "the next write that passes carries every booking";
  uhr -= 100.0;  // a clock set back
  t->record_transcribe(3.0, 8.0);
  EXPECT_EQ(gespeichert()["n_samples"], 1);
  uhr += 1.0;
  t->record_transcribe(0.0, 0.0, true);
  EXPECT_EQ(gespeichert()["n_samples"], 2) << "a forced write passes the throttle";
}

TEST_F(PerfTrackerTest, TheFileIsTheRecordIndented) {
  auto t = neu();
  t->bind_context(config::ObjektQuelle(Json{{"model", "größe"}}));
  buche(*t, {4.0, 5.0, 30.0});
  uhr += 20.0;
  t->record_load(100.0);
  const std::string text = testing::read_file(datei());
  EXPECT_EQ(text.rfind("{\n  \"t_fenster_median\": 5.0,\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\"n_samples\": 3,"), std::string::npos);
  const Json s = gespeichert();
  EXPECT_EQ(s, t->snapshot());
  EXPECT_EQ(s["t_fenster_p90"], 30.0);
  EXPECT_EQ(s["rtf"], 0.1667);
  EXPECT_FALSE(std::filesystem::exists(datei().string() + ".tmp"));
}

TEST_F(PerfTrackerTest, AFailedWriteKeepsThePreviousFileAndTheBooks) {
  auto t = neu();
  t->record_gesamt(1.0);
  const std::string vorher = testing::read_file(datei());
  atomic_file::set_fault_injector([](atomic_file::Step s, const std::filesystem::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  t->record_transcribe(0.0, 0.0, true);
  EXPECT_EQ(testing::read_file(datei()), vorher);
  EXPECT_FALSE(std::filesystem::exists(datei().string() + ".tmp"));
  EXPECT_EQ(t->snapshot()["errors"], 1);
}

TEST_F(PerfTrackerTest, ReadersNeverWaitForTheDiskAndAForcedWriteLandsBeforeTheCallReturns) {
  auto t = neu();
  buche(*t, {4.0});
  testing::SchreibHalt halt;
  std::thread buchend([&] { t->record_transcribe(0.0, 30.0, true); });
  halt.drin.wait();
  // The write hangs on the disk; the books are still free.
  EXPECT_EQ(t->snapshot()["errors"], 1);
  EXPECT_EQ(t->median(), 4.0);
  halt.weiter();
  buchend.join();
  EXPECT_EQ(gespeichert()["errors"], 1) << "written before the booking returned";
}

TEST_F(PerfTrackerTest, WithItsOwnWriterARoutineBookingNeverWaitsForTheDiskAndTheEndWritesTheNewest) {
  auto t = neu();
  t->nebenher_schreiben();
  t->record_gesamt(1.0);  // the first of a context: forced
  ASSERT_EQ(gespeichert()["n_gesamt"], 1) << "a forced write still lands before the call returns";

  testing::SchreibHalt halt;
  uhr += 20.0;
  std::promise<void> gebucht;
  std::thread buchend([&] {
    t->record_transcribe(4.0, 30.0);
    gebucht.set_value();
  });
  halt.drin.wait();
  // The routine write hangs on the disk; the booking has not waited for it.
  const bool zurueck = gebucht.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (zurueck) {
    uhr += 20.0;
    t->record_transcribe(5.0, 30.0);
  }
  EXPECT_EQ(gespeichert()["n_samples"], 0) << "the held write has not replaced the file yet";
  halt.weiter();
  buchend.join();
  ASSERT_TRUE(zurueck) << "the booking waited for the disk";
  t.reset();
  const Json s = gespeichert();
  EXPECT_EQ(s["n_samples"], 2) << "the end writes the newest text, never an older one after it";
  EXPECT_EQ(s["verlauf"], Json({4.0, 5.0}));
  EXPECT_EQ(s["n_gesamt"], 1);
}

TEST_F(PerfTrackerTest, LoadingTrustsEachMemberOnItsOwn) {
  struct Fall {
    const char* was;
    Json datei;
    Json erwartet;  // members of the snapshot after loading
  };
  const std::vector<Fall> faelle{
      {"a text among the window times empties them, and the streaks with them",
       {{"verlauf", {4.0, "schnell"}}, {"slow_streak", 4}, {"fast_streak", 2}},
       {{"verlauf", Json::array()}, {"slow_streak", 0}, {"fast_streak", 0}}},
      {"zero dropped, a numeric text read",
       {{"verlauf", {4.0, 0, "2.5"}}, {"slow_streak", 2}},
       {{"verlauf", {4.0, 2.5}}, {"slow_streak", 2}}},
      {"without the format marker only the older members",
       {{"verlauf", {4.0}}, {"t_erfolg", {1.0}}, {"messkontext", "abc"}, {"codes", {"D-000", 7, ""}}, {"n_gesamt", 3}},
       {{"verlauf", {4.0}}, {"t_erfolg", Json::array()}, {"messkontext", ""}, {"codes", {"D-000", "7"}}, {"n_gesamt", 3}}},
      {"the plain factor while there is no median",
       {{"rtf", 0.4}},
       {{"rtf_altstand", 0.4}}},
      {"two values keep the old factor",
       {{"rtf_altstand", 0.4}, {"verlauf", {1.0, 2.0}}},
       {{"rtf_altstand", 0.4}}},
      {"three values drop it",
       {{"rtf_altstand", 0.4}, {"verlauf", {1.0, 2.0, 3.0}}},
       {{"rtf_altstand", 0.0}}},
      {"a null factor with values does not look at rtf",
       {{"rtf_altstand", nullptr}, {"rtf", 0.5}, {"verlauf", {1.0}}},
       {{"rtf_altstand", 0.0}}},
      {"counts cut toward zero and never negative",
       {{"n_gesamt", -5}, {"n_kaltstart", 7.9}, {"n_neuversuch", "zwei"}},
       {{"n_gesamt", 0}, {"n_kaltstart", 7}, {"n_neuversuch", 0}}},
      {"the shared fate of the seven",
       {{"verlauf", {1.0}}, {"load_ms", 80.0}, {"n_samples", "viele"}, {"errors", 4}, {"last_change_ts", 9.0}},
       {{"load_ms", 80.0}, {"n_samples", 0}, {"errors", 0}, {"last_change_ts", 0.0}}},
      {"an infinite load time cannot be read and ends the seven",
       {{"verlauf", {1.0}}, {"load_ms", INF}, {"n_samples", 3}},
       {{"load_ms", 0.0}, {"n_samples", 0}}},
      {"an infinite or NaN stamp is no stamp, an infinite factor none",
       {{"verlauf", {1.0}}, {"load_ms", 5.0}, {"last_change_ts", NaN}, {"rtf_altstand", INF}, {"t_gesamt", {INF, 2.0}}},
       {{"load_ms", 5.0}, {"last_change_ts", 0.0}, {"rtf_altstand", 0.0}, {"t_gesamt", {2.0}}}},
      {"stamps of another length are not restored",
       {{"format", 2}, {"t_erfolg", {1.0, true, "2"}}, {"erfolg_zeiten", {1.0, 2.0, 3.0}}},
       {{"t_erfolg", {1.0}}, {"erfolg_zeiten", Json::array()}}},
      {"a negative stamp is not restored",
       {{"format", 2.0}, {"t_erfolg", {1.0, 2.0}}, {"erfolg_zeiten", {1.0, -2.0}}},
       {{"t_erfolg", {1.0, 2.0}}, {"erfolg_zeiten", Json::array()}}},
      {"the newer members with the marker",
       {{"format", 2}, {"messkontext", "abc"}, {"n_laden", 3.7}, {"zeit_start", -4}, {"load_wait_ms", "12.5"},
        {"ausgaenge", {{{"code", "D-000"}, {"kalt", true}}, {{"kalt", true}}, "x"}}},
       {{"messkontext", "abc"}, {"n_laden", 3}, {"zeit_start", 0}, {"load_wait_ms", 12.5},
        {"ausgaenge", {{{"code", "D-000"}, {"kalt", true}, {"neu", false}, {"tor", ""}}}}}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    schreibe(f.datei);
    const Json s = neu()->snapshot();
    for (const auto& [key, wert] : f.erwartet.items()) EXPECT_EQ(s[key], wert) << key;
  }
  Json viele = Json::array();
  for (int i = 1; i <= 25; ++i) viele.push_back(i);
  schreibe({{"verlauf", viele}});
  EXPECT_EQ(neu()->snapshot()["verlauf"][0], 6.0) << "the newest twenty";
  for (const char* kaputt : {"", "{", "[1, 2]", "\xEF\xBB\xBF{}"}) {
    testing::write_file(datei(), kaputt);
    EXPECT_EQ(neu()->snapshot(), PerfTracker(work() / "leer.json").snapshot()) << kaputt;
  }
}

TEST_F(PerfTrackerTest, RestartKeepsTheEvidenceOfTheSameConfiguration) {
  const Json cfg{{"backend", "whispercpp"}};
  {
    auto t = neu();
    t->bind_context(config::ObjektQuelle(cfg));
    buche(*t, {13.0, 13.0, 13.0});
    t->record_gesamt(2.0);
    t->note_change(500.0);
    buche(*t, {13.0, 14.0, 15.0});
    uhr += 60.0;
    t->record_load(10.0);
  }
  auto t = neu();
  t->bind_context(config::ObjektQuelle(cfg));
  const Json s = t->snapshot();
  EXPECT_EQ(s["slow_streak"], 3);
  EXPECT_EQ(s["t_fenster_median"], 14.0);
  EXPECT_EQ(s["n_gesamt"], 1);
  EXPECT_EQ(t->last_change_ts(), 500.0);
  EXPECT_EQ(perf_governor::t_fenster_aus(s, perf_governor::MIN_MESSUNGEN), 14.0) << "the governor reads the record";
  EXPECT_EQ(perf_governor::messungen_aus(s), 3);
}

// The whole file after a scripted run of bookings, byte for byte: member
// order, whole numbers without and the others with a fractional part, the
// rounding of each member, LF line ends and no line end after the brace.
TEST_F(PerfTrackerTest, ScriptedBookingsGiveTheGoldenFile) {
  auto t = neu();
  t->bind_context(config::ObjektQuelle(Json{{"backend", "whispercpp"}, {"model_size", "small"}}));
  buche(*t, {4.0, 5.0});
  t->record_transcribe(9.0, 45.0);  // two started windows
  t->record_gesamt(2.5, {.code = "D-000", .kaltstart = true, .neuversuche = 0, .tor_regel = ""});
  uhr += 30.0;
  t->record_gesamt(7.25, {.code = "D-401", .kaltstart = false, .neuversuche = 1, .tor_regel = "leise_stimme"});
  t->record_gesamt(0.0, {.code = "D-101", .kaltstart = false, .neuversuche = 0, .tor_regel = "keine_stimme"});
  t->record_gesamt(1.0 / 3.0, {.code = "D-000", .kaltstart = false, .neuversuche = 0, .tor_regel = ""});
  t->record_load(1234.56, 80.04);
  uhr += 1.0;
  t->record_transcribe(0.0, 0.0, true);  // an error: written at once
  const std::string golden = GOLDEN_PERF;
  EXPECT_EQ(testing::read_file(datei()), golden);
}

}  // namespace
}  // namespace quorvel::telemetry
