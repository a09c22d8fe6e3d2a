#include "dictation/audio/raumpegel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::raumpegel {
namespace {

TEST(RaumPegel, FirstValueAndQuietestOfABin) {
  RaumPegel p;
  EXPECT_EQ(p.wert(), 0.0);
  EXPECT_FALSE(p.bekannt());
  EXPECT_EQ(p.hinzufuegen(0.02, 0.0), 0.02);
  EXPECT_TRUE(p.bekannt());
  p.zuruecksetzen();
  EXPECT_FALSE(p.bekannt());
  for (double s : {0.05, 0.01, 0.05}) p.hinzufuegen(s, 0.0);
  EXPECT_EQ(p.hinzufuegen(0.05, 0.0), 0.05) << "same time: bins change, the estimate does not";
  EXPECT_EQ(p.hinzufuegen(0.05, 0.05), 0.05 + (0.01 - 0.05) * (1 - std::exp(-0.05 / 0.8)))
      << "the bin kept 0.01 and the estimate falls towards it";
}

TEST(RaumPegel, WindowForgetsOldBinsAndRisesSlowly) {
  RaumPegel p;
  p.hinzufuegen(0.01, 0.05);
  double t = 0.15;
  double vorher = 0;
  for (; t < 3.96; t += 0.1) vorher = p.hinzufuegen(0.05, t);
  EXPECT_DOUBLE_EQ(vorher, 0.01) << "the quiet bin still counts at 3.95";
  const double nach = p.hinzufuegen(0.05, 4.05);
  EXPECT_NEAR(nach, 0.01 + 0.04 * (1 - std::exp(-0.1 / 2.5)), 1e-9);
  EXPECT_NEAR(nach, 0.0116, 1e-4);
  RaumPegel leer(0.04);
  leer.hinzufuegen(0.01, 0.0);
  EXPECT_NEAR(leer.hinzufuegen(0.5, 0.1), 0.01 + 0.49 * (1 - std::exp(-0.1 / 2.5)), 1e-12)
      << "no bins kept: each peak is the raw value";
  RaumPegel luecke;
  luecke.hinzufuegen(0.001, 0.0);
  luecke.hinzufuegen(0.2, 100.0);
  EXPECT_NEAR(luecke.wert(), 0.2, 1e-9) << "a long gap empties older bins";
}

TEST(RaumPegel, FallsWithItsOwnTimeConstant) {
  RaumPegel p(0.1);
  p.hinzufuegen(0.05, 0.0);
  EXPECT_NEAR(p.hinzufuegen(0.01, 0.8), 0.05 - 0.04 * (1 - std::exp(-1.0)), 1e-12);
}

TEST(LiveSchwelle, Table) {
  struct Fall {
    double probe, raum_probe, jetzt, leise, erwartet;
  };
  for (const Fall& f : std::vector<Fall>{{0, 0, 0, 0, 0.03},
                                         {0, 0, 0.01, 0, 0.04},
                                         {0.02, 0.01, 0.02, 0, 0.06},
                                         {0.02, 0.01, 0.02, 0.1, 0.05},
                                         {0.02, 0.01, 0.0, 0, 0.004},
                                         {0.3, 0.01, 0.5, 0, 0.35},
                                         {-1, std::nan(""), 0.01, 0, 0.04}}) {
    EXPECT_NEAR(live_schwelle(f.probe, f.raum_probe, f.jetzt, f.leise), f.erwartet, 1e-12)
        << f.probe << " " << f.raum_probe << " " << f.jetzt << " " << f.leise;
  }
}

}  // namespace
}  // namespace quorvel::raumpegel
