#include "models/perf_governor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dictation/guards/streaming/chunk_planner.h"
#include "models/optimizer.h"

namespace quorvel::perf_governor {
namespace {

TEST(PerfGovernor, TheGateOpensOnlyForAMeasuredMachineThatKeepsPace) {
  struct Fall {
    double t;
    std::optional<double> aufnahme_s;
    bool gewuenscht;
    bool an;
    const char* grund;
  };
  for (const auto& f : {Fall{1.0, std::nullopt, false, false, "perf.reason.mitlauf_aus"},
                        Fall{0.0, std::nullopt, true, false, "perf.reason.mitlauf_unvermessen"},
                        Fall{12.5, std::nullopt, true, false, "perf.reason.mitlauf_zu_langsam"},
                        Fall{12.0, 44.9, true, false, "perf.reason.mitlauf_zu_kurz"},
                        Fall{12.0, 45.0, true, true, "perf.reason.mitlauf_an"},
                        Fall{3.0, 0.0, true, true, "perf.reason.mitlauf_an"},
                        Fall{1.0, NAN, true, false, "perf.reason.mitlauf_zu_kurz"}}) {
    const auto urteil = mitlauf_gate(f.t, f.aufnahme_s, f.gewuenscht);
    EXPECT_EQ(urteil.an, f.an) << f.t;
    EXPECT_EQ(urteil.grund, f.grund) << f.t;
  }
  EXPECT_EQ(mitlauf_schwellen(3.0).min_chunk_s, 3.0);
  EXPECT_EQ(mitlauf_schwellen(3.1).min_chunk_s, 23.0);
  EXPECT_EQ(mitlauf_schwellen(0.0).ziel_chunk_s, 25.0);
}

TEST(PerfGovernor, AStallIsJudgedByOverflowsAtOnceAndByDropoutsPerMinute) {
  EXPECT_EQ(aufnahme_gestoert(0, 2, 1.0), "perf.reason.mitlauf_overflow");
  EXPECT_EQ(aufnahme_gestoert(0, 1, 100.0), std::nullopt);
  EXPECT_EQ(aufnahme_gestoert(7, 0, 100.0), "perf.reason.mitlauf_aussetzer");
  EXPECT_EQ(aufnahme_gestoert(4, 0, 60.0), std::nullopt);
  EXPECT_EQ(aufnahme_gestoert(100, 0, 19.9), std::nullopt) << "too short to judge a rate";
}

TEST(Optimizer, ClassesAndWindows) {
  EXPECT_EQ(optimizer::klassifiziere(1.5), "A");
  EXPECT_EQ(optimizer::klassifiziere(-3.0), "A");
  EXPECT_EQ(optimizer::klassifiziere(12.01), "E");
  EXPECT_EQ(optimizer::fenster_anzahl(0.0), 1);
  EXPECT_EQ(optimizer::fenster_anzahl(30.0), 1);
  EXPECT_EQ(optimizer::fenster_anzahl(30.1), 2);
}

TEST(AufnahmeGestoert, OverflowsCountAtOnceStatusReportsOnlyAsARate) {
  struct Fall {
    long aussetzer;
    long overflows;
    double sekunden;
    std::optional<std::string> grund;
  };
  for (const auto& fall : {Fall{0, 2, 1.0, "perf.reason.mitlauf_overflow"}, Fall{0, 1, 1.0, std::nullopt},
                           Fall{7, 0, 100.0, "perf.reason.mitlauf_aussetzer"}, Fall{4, 0, 60.0, std::nullopt},
                           Fall{100, 0, 19.9, std::nullopt}, Fall{-5, 0, 60.0, std::nullopt},
                           Fall{9, 0, -3.0, std::nullopt}}) {
    EXPECT_EQ(aufnahme_gestoert(fall.aussetzer, fall.overflows, fall.sekunden), fall.grund)
        << fall.aussetzer << " in " << fall.sekunden << " s, " << fall.overflows << " overflows";
  }
}

}  // namespace

}  // namespace quorvel::perf_governor

namespace quorvel::perf_governor {
namespace {

TEST(PerfGovernor, TheWindowTimeComesFromTheMedianOrTheBridgeOfOlderFiles) {
  const Json alt{{"n_verlauf", 1}, {"n_samples", 15}, {"t_fenster_median", 9.0}, {"rtf_altstand", 0.2}};
  EXPECT_DOUBLE_EQ(t_fenster_aus(alt, 3), 6.0);
  EXPECT_EQ(t_fenster_aus(alt, 3, false), 0.0);
  EXPECT_EQ(t_fenster_aus(alt, 0), 9.0);
  const Json kurz{{"n_verlauf", 2}, {"n_samples", 2}, {"t_fenster_median", 9.0}, {"rtf_altstand", 0.0}, {"rtf", 0.5}};
  EXPECT_EQ(t_fenster_aus(kurz, 3), 0.0) << "the plain factor never while a median exists";
  const Json ohne_median{{"n_samples", 4}, {"rtf", 0.5}};
  EXPECT_EQ(t_fenster_aus(ohne_median, 3), 15.0);
  EXPECT_EQ(t_fenster_aus(Json{{"rtf", 0.5}}, 3), 0.0) << "the bridge has its own count";
}

}  // namespace
}  // namespace quorvel::perf_governor

namespace quorvel::perf_governor {
namespace {

TEST(PerfGovernor, TheLevelMovesOnlyThePreviewAfterStreaksAndOutsideTheCooldown) {
  constexpr double JETZT = 1'000'000.0;
  const auto messung = [](double t, long long langsam, long long zuegig, double p90 = 0.0) {
    return Json{{"t_fenster_median", t}, {"t_fenster_p90", p90}, {"n_verlauf", 5}, {"n_samples", 5},
                {"slow_streak", langsam}, {"fast_streak", zuegig}};
  };
  const Json an{{"backend", "whispercpp"}, {"live_preview", true}, {"beam_size", 5}};
  const Json aus{{"backend", "whispercpp"}, {"live_preview", false}, {"beam_size", 5}};
  Json cpu_aus = aus;
  cpu_aus["backend"] = "faster-whisper";
  struct Fall {
    const char* was;
    Json patch, snap;
    double seit_aenderung;  // seconds since the last change; negative: in the future
    const char* richtung;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {"599 s after a change", an, messung(12.5, 3, 0), 599.0, "none", "cooldown"},
      {"600 s after a change", an, messung(12.5, 3, 0), 600.0, "down", "perf.reason.down_preview"},
      {"stamp 299 s ahead", an, messung(12.5, 3, 0), -299.0, "none", "cooldown"},
      {"stamp 301 s ahead", an, messung(12.5, 3, 0), -301.0, "down", "perf.reason.down_preview"},
      {"never changed", an, messung(12.5, 3, 0), JETZT, "down", "perf.reason.down_preview"},
      {"no measurement", an, messung(0.0, 3, 0), JETZT, "none", "keine Messung"},
      {"12.0 is no lag", an, messung(12.0, 3, 0), JETZT, "none", "stabil"},
      {"preview already off, GPU", aus, messung(12.5, 3, 0), JETZT, "none", "gpu bleibt"},
      {"preview already off, CPU", cpu_aus, messung(12.5, 3, 0), JETZT, "none", "genauigkeit geschuetzt"},
      {"two slow ones judge up", aus, messung(12.5, 2, 5), JETZT, "none", "schon auf höchster Stufe"},
      {"relaxed with p90 8.0", aus, messung(3.0, 0, 5, 8.0), JETZT, "up", "perf.reason.live"},
      {"relaxed with p90 8.2", aus, messung(3.0, 0, 5, 8.2), JETZT, "none", "schon auf höchster Stufe"},
      {"four relaxed ones", aus, messung(3.0, 0, 4, 8.0), JETZT, "none", "stabil"},
      {"preview on already", an, messung(3.0, 0, 5, 3.0), JETZT, "none", "schon auf höchster Stufe"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const auto d = decide(f.patch, f.snap, JETZT - f.seit_aenderung, JETZT);
    EXPECT_EQ(d.direction, f.richtung);
    EXPECT_EQ(d.reason, f.grund);
    if (d.direction == "none") {
      EXPECT_TRUE(d.new_patch.is_null());
    } else {
      EXPECT_EQ(d.new_patch, (Json{{"live_preview", d.direction == "up"}})) << "the lever alone";
    }
  }
  EXPECT_EQ(T_ZAEH, optimizer::klassen_grenze("D"));
}

}  // namespace
}  // namespace quorvel::perf_governor

namespace quorvel::perf_governor {
namespace {

constexpr double TAG = 86400.0;

// A tally of sound disturbances heals by time, loses its effect with another
// comparable microphone, and counts nothing without a date or with a stamp
// from the future.
TEST(MitlaufStoerungen, TheTallyHealsPerFourteenDaysAndOnlyForTheSameMicrophone) {
  const double jetzt = 2'000'000'000.0;
  struct Fall {
    const char* was;
    Json n;
    Json ts;
    Json damals;
    Json geraet_jetzt;
    int effektiv;
    double rest_s;
    int tage;
  };
  const Fall faelle[] = {
      {"capped at three", 5, jetzt - TAG, "Mikrofon A", "Mikrofon A", 3, 27 * TAG, 27},
      {"no date", 3, 0.0, "", "", 0, 0.0, 0},
      {"another comparable microphone", 3, jetzt - TAG, "Mikrofon A", "Mikrofon B", 0, 0.0, 0},
      {"an old device number never matches a name", 3, jetzt - 15 * TAG, "3", "Mikrofon B", 2, 13 * TAG, 13},
      {"the system default without a name", 2, jetzt - 11 * TAG, "", "Mikrofon B", 2, 3 * TAG, 3},
      {"fifteen days take one", 3, jetzt - 15 * TAG, "", "", 2, 13 * TAG, 13},
      {"a stamp 400 s ahead is no stamp", 3, jetzt + 400.0, "", "", 0, 0.0, 0},
      {"one 200 s ahead counts as now", 2, jetzt + 200.0, "", "", 2, 14 * TAG, 14},
      {"one alone needs no time", 1, jetzt - TAG, "", "", 1, 0.0, 0},
      {"negative and unreadable tallies", -4, jetzt, "", "", 0, 0.0, 0},
      {"a tally as text", "2", Json("2000000000"), "", "", 2, 14 * TAG, 14},
      {"a rest of one second is a day", 2, jetzt - 14 * TAG + 1.0, "", "", 2, 1.0, 1},
      {"twenty-eight days heal two of three", 3, jetzt - 28 * TAG, "", "", 1, 0.0, 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const Json current{{"mitlauf_stoerungen", f.n},
                       {"mitlauf_stoerung_ts", f.ts},
                       {"mitlauf_stoerung_geraet", f.damals},
                       {"mitlauf_geraet_jetzt", f.geraet_jetzt}};
    EXPECT_EQ(stoerungen_effektiv(current, jetzt), f.effektiv);
    EXPECT_DOUBLE_EQ(heilung_rest_s(current, jetzt), f.rest_s);
    EXPECT_EQ(heilung_tage(current, jetzt), f.tage);
  }
  EXPECT_EQ(stoerungen_effektiv(Json::object(), jetzt), 0);
  EXPECT_EQ(stoerungen_effektiv(Json("kein Zustand"), jetzt), 0);
}

TEST(MitlaufStoerungen, OnlyANameCanBeCompared) {
  for (const auto& [name, ja] : std::vector<std::pair<Json, bool>>{{"Mikrofon A", true}, {" 12 ", false},
                                                                     {"", false}, {nullptr, false}, {3, false},
                                                                     {false, false}, {"USB 2", true}}) {
    EXPECT_EQ(geraet_vergleichbar(name), ja) << name.dump();
  }
}

TEST(MitlaufStoerungen, TheUsersSwitchTakesBackOnlyWhatTheAutomationFound) {
  EXPECT_EQ(mitlauf_nutzerwunsch(true), (Json{{"mitlaufen", true},
                                              {"mitlaufen_gedrosselt", false},
                                              {"mitlauf_gedrosselt_grund", ""},
                                              {"mitlauf_stoerungen", 0},
                                              {"mitlauf_stoerung_ts", 0.0},
                                              {"mitlauf_stoerung_geraet", ""}}));
  EXPECT_EQ(mitlauf_nutzerwunsch(false),
            (Json{{"mitlaufen", false}, {"mitlaufen_gedrosselt", false}, {"mitlauf_gedrosselt_grund", ""}}));
}

TEST(MitlaufStoerungen, TheTuningStateCarriesTheDisturbanceAndTheMicrophoneRecordingNow) {
  const Json cfg{{"mitlauf_stoerungen", -4}, {"mitlauf_stoerung_ts", "12.5"}, {"mitlauf_stoerung_geraet", 0}};
  const Json z = current_patch(config::ObjektQuelle(cfg), "Mikrofon A");
  EXPECT_EQ(z["mitlauf_stoerungen"], 0);
  EXPECT_EQ(z["mitlauf_stoerung_ts"], 12.5);
  EXPECT_EQ(z["mitlauf_stoerung_geraet"], "");
  EXPECT_EQ(z["mitlauf_geraet_jetzt"], "Mikrofon A");
  EXPECT_EQ(std::prev(z.end()).key(), "mitlauf_geraet_jetzt");
}

TEST(MitlaufStoerungen, ThePieceLengthsAreTheStreamingModulesOwn) {
  EXPECT_EQ(_MITLAUF_ZIEL_CHUNK_S, streaming::MAX_CHUNK_S);
  EXPECT_EQ(_MITLAUF_MIN_CHUNK_S, streaming::MITLAUF_MIN_CHUNK_S);
  const auto langsam = mitlauf_schwellen(0.0);
  EXPECT_EQ(langsam.min_chunk_s, streaming::MITLAUF_MIN_CHUNK_S);
}

TEST(MitlaufStoerungen, StoredValuesAreReadAsFiniteNumbers) {
  struct Fall {
    Json wert;
    double zahl;
    long long ganz;
  };
  for (const Fall& f : {Fall{7.9, 7.9, 7}, Fall{-7.9, -7.9, -7}, Fall{true, 1.0, 1}, Fall{" 2.5e1 ", 25.0, 25},
                        Fall{"+4", 4.0, 4}, Fall{"vier", -1.0, -1}, Fall{"nan", -1.0, -1}, Fall{"inf", -1.0, -1},
                        Fall{"0x10", -1.0, -1}, Fall{nullptr, -1.0, -1}, Fall{Json::array({1}), -1.0, -1},
                        Fall{"1e400", -1.0, -1}}) {
    EXPECT_EQ(_zahl(f.wert, -1.0), f.zahl) << f.wert.dump();
    EXPECT_EQ(_ganz(f.wert, -1), f.ganz) << f.wert.dump();
  }
  EXPECT_EQ(_alter(1000.0, 1100.0), 100.0);
  EXPECT_EQ(_alter(1300.0, 1000.0), 0.0);
  EXPECT_FALSE(_alter(1300.5, 1000.0).has_value());
}

}  // namespace
}  // namespace quorvel::perf_governor

namespace quorvel::perf_governor {
namespace {

TEST(MitlaufStoerungen, YesNoWordsAndThrottlingReasons) {
  struct Fall {
    Json wert;
    bool bei_ja;
    bool bei_nein;
  };
  for (const Fall& f : {Fall{nullptr, true, false}, Fall{true, true, true}, Fall{false, false, false},
                        Fall{0, false, false}, Fall{2.5, true, true}, Fall{" Ja ", true, true},
                        Fall{"AUS", false, false}, Fall{"", false, false}, Fall{"none", false, false},
                        Fall{"vielleicht", true, false}, Fall{Json::array(), true, false}}) {
    EXPECT_EQ(_ja_nein(f.wert, true), f.bei_ja) << f.wert.dump();
    EXPECT_EQ(_ja_nein(f.wert, false), f.bei_nein) << f.wert.dump();
  }
  EXPECT_FALSE(_ja_nein(std::numeric_limits<double>::quiet_NaN(), true)) << "NaN is no, not the default";
  EXPECT_EQ(_grund(" TON "), "ton");
  EXPECT_EQ(_grund("langsam"), "langsam");
  EXPECT_EQ(_grund("heiss"), "");
  EXPECT_EQ(_grund(nullptr), "");

  const Json z = current_patch(
      config::ObjektQuelle(Json{{"mitlauf_gedrosselt_grund", " TON "}, {"mitlaufen", "aus"}, {"live_preview", "egal"}}),
      "");
  EXPECT_EQ(z["mitlauf_gedrosselt_grund"], "ton");
  EXPECT_EQ(z["mitlaufen"], false);
  EXPECT_EQ(z["live_preview"], true);
}

}  // namespace
}  // namespace quorvel::perf_governor

namespace quorvel::perf_governor {
namespace {

// Empty and zero values stand for the defaults; the state has its fourteen
// entries in a fixed order whatever the configuration holds.
TEST(TuningState, EmptyValuesGiveTheDefaultsAndStoredOnesAreKept) {
  const Json leer = current_patch(config::ObjektQuelle(Json::object()), "");
  EXPECT_EQ(leer["tier"], "");
  EXPECT_EQ(leer["model_size"], "large-v3-turbo");
  EXPECT_EQ(leer["compute_type"], "int8");
  EXPECT_EQ(leer["cpu_threads"], optimizer::thread_count());
  EXPECT_EQ(leer["beam_size"], 5);
  EXPECT_EQ(leer["live_preview"], true);
  EXPECT_EQ(leer["mitlaufen"], MITLAUF_STANDARD);
  EXPECT_EQ(leer["mitlauf_gedrosselt_grund"], "");
  std::vector<std::string> reihe;
  for (auto it = leer.begin(); it != leer.end(); ++it) reihe.push_back(it.key());
  EXPECT_EQ(reihe, (std::vector<std::string>{"tier", "backend", "model_size", "compute_type", "cpu_threads",
                                             "live_preview", "beam_size", "mitlaufen", "mitlaufen_gedrosselt",
                                             "mitlauf_gedrosselt_grund", "mitlauf_stoerungen", "mitlauf_stoerung_ts",
                                             "mitlauf_stoerung_geraet", "mitlauf_geraet_jetzt"}));

  const Json gespeichert = current_patch(config::ObjektQuelle(Json{{"tier", 0},
                                                                    {"model_size", "small"},
                                                                    {"cpu_threads", "3"},
                                                                    {"beam_size", 0.9},
                                                                    {"compute_type", "float16"},
                                                                    {"backend", "faster-whisper"}}),
                                         "");
  EXPECT_EQ(gespeichert["tier"], "") << "a falsy tier is none";
  EXPECT_EQ(gespeichert["model_size"], "small");
  EXPECT_EQ(gespeichert["cpu_threads"], 3);
  EXPECT_EQ(gespeichert["beam_size"], 5) << "0.9 reads as 0";
  EXPECT_EQ(gespeichert["compute_type"], "float16");
  EXPECT_EQ(gespeichert["backend"], "faster-whisper");
}

}  // namespace
}  // namespace quorvel::perf_governor
