#include "models/optimizer.h"
#include "models/optimizer/jetzt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace quorvel::optimizer {
namespace {

// A recognition that takes the given seconds on a clock the test owns;
// a negative duration fails.
struct Laeufe {
  std::vector<double> dauern;
  double jetzt = 100.0;
  int aufrufe = 0;
  std::function<double()> clock() {
    return [this] { return jetzt; };
  }
  std::function<void(std::span<const float>)> tf() {
    return [this](std::span<const float>) {
      const double d = aufrufe < static_cast<int>(dauern.size()) ? dauern[aufrufe] : 1.0;
      ++aufrufe;
      if (d < 0) throw std::runtime_error("erkennung");
      jetzt += d;
    };
  }
};

const std::vector<float> FENSTER(30 * BENCH_SR, 0.0f);

BenchResult messen(Laeufe& l, BenchOptionen o = {}) {
  o.clock = l.clock();
  if (o.modell == "large-v3-turbo") o.modell = "large-v3";
  return benchmark(l.tf(), FENSTER, o);
}

TEST(OptimizerMessung, TheSeriesIsJudgedByMedianSpreadAndItsLimits) {
  struct Fall {
    std::vector<double> dauern;
    double t;
    std::size_t laeufe;
    const char* status;
  };
  for (const auto& f : {Fall{{2.0, 2.1, 4.5}, 2.1, 3, "unruhig"}, Fall{{2.0, 2.1, 4.0}, 2.1, 3, "ok"},
                        Fall{{61.0}, 61.0, 1, "partial"}, Fall{{60.0, 30.0, 30.0}, 30.0, 3, "ok"},
                        Fall{{50.0, 45.0}, 47.5, 2, "partial"},
                        Fall{{2.0, 2.0, -1.0}, 2.0, 2, "partial"}, Fall{{0.5, 0.5, 0.5}, 0.5, 3, "unplausibel"},
                        Fall{{0.5, 0.1, 5.0}, 0.5, 3, "unplausibel"}}) {
    Laeufe l{f.dauern};
    const BenchResult r = messen(l);
    EXPECT_DOUBLE_EQ(r.t_fenster, f.t) << f.dauern[0];
    EXPECT_EQ(r.laeufe.size(), f.laeufe) << f.dauern[0];
    EXPECT_EQ(r.status, f.status) << f.dauern[0];
    EXPECT_EQ(r.modell, "large-v3");
    EXPECT_EQ(r.t_laden, 0.0);
  }
}

TEST(OptimizerMessung, FailuresGiveFehlerWithoutTimedRuns) {
  Laeufe erster{{-1.0}};
  BenchResult r = messen(erster);
  EXPECT_EQ(r.status, "fehler");
  EXPECT_EQ(r.t_fenster, 0.0);
  EXPECT_TRUE(r.laeufe.empty());

  Laeufe aufwaerm{{-1.0, 2.0}};
  BenchOptionen o;
  o.aufwaerm_audio = std::vector<float>(5 * BENCH_SR);
  r = messen(aufwaerm, o);
  EXPECT_EQ(r.status, "fehler");
  EXPECT_EQ(aufwaerm.aufrufe, 1) << "no timed run after a failed warm-up";

  Laeufe warm{{9.0, 2.0, 2.0, 2.0}};
  r = messen(warm, o);
  EXPECT_EQ(r.laeufe, (std::vector<double>{2.0, 2.0, 2.0})) << "the warm-up is outside the clock";
  EXPECT_EQ(r.status, "ok");
}

TEST(OptimizerMessung, RunCountWindowsAndAZeroFastestRun) {
  for (int laeufe : {0, -2, 1}) {
    Laeufe l{{2.0, 2.0}};
    BenchOptionen o;
    o.laeufe = laeufe;
    const BenchResult r = messen(l, o);
    EXPECT_EQ(r.laeufe.size(), 1u) << laeufe;
    EXPECT_EQ(r.status, "ok") << laeufe;
  }
  Laeufe zwei{{6.0, 6.0, 6.0}};
  BenchOptionen o;
  o.audio_s = 45.0;
  BenchResult r = messen(zwei, o);
  EXPECT_EQ(r.fenster, 2);
  EXPECT_DOUBLE_EQ(r.t_fenster, 3.0);

  Laeufe null{{0.0, 0.0, 0.0}};
  o = {};
  o.modell = "irgendwas";
  r = messen(null, o);
  EXPECT_EQ(r.status, "unplausibel") << "0.0 is never plausible, and the spread rule did not divide by zero";
}

TEST(OptimizerMessung, TheIdleCheckSamplesUpToThreeTimesAndTrustsAnUnreadableLoad) {
  struct Fall {
    std::vector<std::optional<double>> lasten;
    bool frei;
    int proben;
    std::vector<double> schlaf;
  };
  for (const auto& f : {Fall{{90.0, 90.0, 90.0}, false, 3, {2.0, 2.0}}, Fall{{10.0}, true, 1, {}},
                        Fall{{40.0, 39.9}, true, 2, {2.0}}, Fall{{std::nullopt}, true, 1, {}}}) {
    int proben = 0;
    std::vector<double> schlaf;
    const bool frei = _cpu_frei(
        3, 2.0, [&] { return f.lasten[proben++]; }, [&](double s) { schlaf.push_back(s); });
    EXPECT_EQ(frei, f.frei) << proben;
    EXPECT_EQ(proben, f.proben);
    EXPECT_EQ(schlaf, f.schlaf);
  }
  EXPECT_TRUE(_cpu_frei(
      3, 2.0, []() -> std::optional<double> { throw std::runtime_error("kaputt"); }, [](double) {}));
}

TEST(OptimizerFenster, WindowsClassesBoundsAndWhatMayBeShown) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [s, n] : std::vector<std::pair<double, int>>{{0.0, 1},
                                                              {-5.0, 1},
                                                              {29.9, 1},
                                                              {30.0, 1},
                                                              {30.00000002, 1},
                                                              {30.001, 2},
                                                              {60.0, 2},
                                                              {60.5, 3},
                                                              {90.0, 3},
                                                              {std::nan(""), 1},
                                                              {inf, 1}})
    EXPECT_EQ(fenster_anzahl(s), n) << s;

  for (const auto& [t, k] : std::vector<std::pair<double, const char*>>{
           {1.5, "A"}, {1.5001, "B"}, {3.0, "B"}, {6.0, "C"}, {12.0, "D"}, {12.01, "E"}, {0.0, "A"}, {-3.0, "A"},
           {inf, "E"}, {std::nan(""), "A"}})
    EXPECT_EQ(klassifiziere(t), k) << t;
  EXPECT_EQ(klassen_grenze("C"), 6.0);
  EXPECT_EQ(klassen_grenze("E"), inf);
  EXPECT_EQ(klassen_grenze("x"), inf);
  EXPECT_EQ(klasse_preview("A"), true);
  EXPECT_EQ(klasse_preview("C"), std::nullopt);
  EXPECT_EQ(klasse_preview("D"), false);
  EXPECT_EQ(klasse_preview("E"), false);

  static_assert(mitlauf_grenze() == 12.0);
  EXPECT_LE(12.0, mitlauf_grenze());
  EXPECT_GT(12.01, mitlauf_grenze());
  EXPECT_EQ(grenzen_fuer("large-v3-turbo"), std::make_pair(0.8, 120.0));

  for (const char* s : {"ok", "betrieb"}) EXPECT_TRUE(zeigt_zahl(s)) << s;
  for (const char* s : {"unruhig", "partial", "unplausibel", "fehler", "uebersprungen", "veraltet", "", "OK", " ok"})
    EXPECT_FALSE(zeigt_zahl(s)) << s;
  EXPECT_FALSE(zeigt_zahl(nlohmann::ordered_json()));

  struct Fall {
    const char* status;
    bool ok, anzeigbar;
  };
  for (const auto& f : {Fall{"ok", true, true}, Fall{"unruhig", true, false}, Fall{"partial", true, false},
                        Fall{"unplausibel", false, false}, Fall{"fehler", false, false},
                        Fall{"uebersprungen", false, false}, Fall{"OK", false, false}}) {
    BenchResult r;
    r.status = f.status;
    EXPECT_EQ(r.ok(), f.ok) << f.status;
    EXPECT_EQ(r.anzeigbar(), f.anzeigbar) << f.status;
  }
  BenchResult a, b;
  a.laeufe.push_back(1.0);
  EXPECT_TRUE(b.laeufe.empty());
  EXPECT_EQ(b.t_fenster, 0.0);
  EXPECT_EQ(b.fenster, 1);
  EXPECT_EQ(b.status, "fehler");
}

}  // namespace
}  // namespace quorvel::optimizer
