#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "ui/lichtring/lichtkreis.h"

namespace lk = quorvel::ui_qml::lichtkreis;

namespace {

constexpr double PI = std::numbers::pi;

TEST(LichtKreisModell, EdgesAreEvenAndMatchTheTable) {
  struct Fall {
    double dpr;
    int hof, kasten;
  };
  for (const Fall& f : {Fall{1.0, 328, 200}, Fall{0.5, 164, 100}, Fall{1.25, 410, 250}, Fall{2.0, 656, 400}}) {
    EXPECT_EQ(lk::hof_px(54, f.dpr), f.hof) << f.dpr;
    EXPECT_EQ(lk::kasten_px(54, f.dpr), f.kasten) << f.dpr;
  }
  // (54 + 46) * 1.1 lies a rounding error above 110.
  EXPECT_EQ(lk::kasten_px(54, 1.1), 220);
  for (double r : {8.0, 13.37, 54.01, 399.99}) {
    for (double d : {0.25, 0.7, 1.3, 3.99}) {
      EXPECT_EQ(lk::hof_px(r, d) % 2, 0);
      EXPECT_EQ(lk::kasten_px(r, d) % 2, 0);
    }
  }
}

TEST(LichtKreisModell, Rotations) {
  EXPECT_DOUBLE_EQ(lk::dreh1(0), 0.0);
  EXPECT_DOUBLE_EQ(lk::dreh2(0), PI);
  EXPECT_NEAR(lk::dreh2(1250 * PI), 0.0, 1e-12);
  double vorher = lk::dreh1(-20000);
  for (double t = -20000 + 7; t < 40000; t += 7) {
    const double jetzt = lk::dreh1(t);
    EXPECT_GT(jetzt, vorher) << t;
    vorher = jetzt;
  }
}

TEST(LichtKreisModell, BellsRunningAndFinished) {
  const lk::Glocke laufend = lk::glocke(0);
  EXPECT_DOUBLE_EQ(laufend[3].ort, 0.5);
  EXPECT_DOUBLE_EQ(laufend[3].r, 92 / 255.0);
  EXPECT_DOUBLE_EQ(laufend[3].g, 208 / 255.0);
  EXPECT_DOUBLE_EQ(laufend[3].b, 1.0);
  EXPECT_DOUBLE_EQ(laufend[3].deck, 1.0);
  for (int i : {0, 1, 5, 6}) EXPECT_EQ(laufend[i].deck, 0.0) << i;

  const lk::Glocke fertig = lk::glocke(0, 1);
  for (int i = 0; i < 7; ++i) {
    EXPECT_DOUBLE_EQ(fertig[i].deck, 0.85) << i;
    if (i == 3) continue;
    EXPECT_DOUBLE_EQ(fertig[i].r, 129 / 255.0);
    EXPECT_DOUBLE_EQ(fertig[i].g, 156 / 255.0);
  }
  EXPECT_NEAR(fertig[3].r, 114.2 / 255, 1e-12);
  EXPECT_NEAR(fertig[3].g, 176.8 / 255, 1e-12);

  for (const lk::Stuetze& s : lk::glocke(1, 1)) {
    EXPECT_EQ(s.deck, 0.0);
    EXPECT_NEAR(s.r, 126.6 / 255, 1e-12);
    EXPECT_NEAR(s.g, 136.8 / 255, 1e-12);
    EXPECT_NEAR(s.b, 1.0, 1e-12);
  }
  for (int lage : {0, 1}) {
    const auto gleich = [](const lk::Glocke& a, const lk::Glocke& b) {
      for (int i = 0; i < 7; ++i) {
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].deck != b[i].deck) return false;
      }
      return true;
    };
    EXPECT_TRUE(gleich(lk::glocke(lage, -2), lk::glocke(lage, 0)));
    EXPECT_TRUE(gleich(lk::glocke(lage, 5), lk::glocke(lage, 1)));
  }
  EXPECT_THROW(lk::glocke(2), std::out_of_range);
  EXPECT_THROW(lk::farbtafel(-1), std::out_of_range);
}

TEST(LichtKreisModell, ColourTableOfTheRunningLight) {
  const lk::Tafel t = lk::farbtafel(0);
  ASSERT_EQ(t.rows(), 1024);
  EXPECT_DOUBLE_EQ(t(512, 0), 92 / 255.0);
  EXPECT_DOUBLE_EQ(t(512, 1), 208 / 255.0);
  EXPECT_DOUBLE_EQ(t(512, 2), 1.0);
  for (int k = 0; k < 1024; ++k) {
    if (k <= 286 || k >= 738) {
      EXPECT_EQ(t.row(k).abs().maxCoeff(), 0.0) << k;
    } else {
      EXPECT_GT(t(k, 2), 0.0) << k;
    }
  }
  EXPECT_EQ(lk::farbtafel(1, 0, 10).rows(), 10);
}

TEST(LichtKreisModell, GridOfEdgeTwoAndItsMemo) {
  const auto g = lk::_gitter(2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(g->rho(i, j), std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(g->phi(0, 0), -3 * PI / 4);
  EXPECT_DOUBLE_EQ(g->phi(0, 1), -PI / 4);
  EXPECT_DOUBLE_EQ(g->phi(1, 0), 3 * PI / 4);
  EXPECT_DOUBLE_EQ(g->phi(1, 1), PI / 4);
  EXPECT_EQ(lk::_gitter(2).get(), g.get());

  // Four edges kept, the least recently used dropped by a fifth.
  for (int n : {4, 6, 8}) lk::_gitter(n);
  lk::_gitter(2);
  lk::_gitter(10);
  EXPECT_EQ(lk::gitter_im_memo(), (std::vector<int>{10, 2, 8, 6}));
  EXPECT_EQ(lk::_gitter(2).get(), g.get());
  const lk::Gitter* vier = lk::_gitter(4).get();
  EXPECT_NE(vier, nullptr);
}

TEST(LichtKreisModell, GridMemoIsSafeForConcurrentCallers) {
  std::vector<std::shared_ptr<const lk::Gitter>> ergebnis(8);
  std::vector<std::thread> faeden;
  for (int i = 0; i < 8; ++i) faeden.emplace_back([&, i] { ergebnis[i] = lk::_gitter(2 * (i % 3) + 40); });
  for (auto& f : faeden) f.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ergebnis[i]->n, 2 * (i % 3) + 40);
    EXPECT_EQ(ergebnis[i].get(), ergebnis[i % 3].get()) << i;
  }
}

TEST(LichtKreisModell, StrokeCoverage) {
  lk::Feld rho(1, 9);
  rho << 54, 53, 55, 52.5, 55.5, 52.3, 55.7, 0, 200;
  const lk::Feld d = lk::_strich(rho, 54, 2.4);
  const double erwartet[] = {1.0, 0.7, 0.7, 0.2, 0.2, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d(0, i), erwartet[i], 1e-12) << rho(0, i);
  lk::Feld mitte(1, 1);
  mitte << 54;
  EXPECT_DOUBLE_EQ(lk::_strich(mitte, 54, 0.5)(0, 0), 0.5);
}

TEST(LichtKreisModell, PlaceIndices) {
  lk::Feld phi(1, 7);
  phi << 0, PI / 2, PI, -PI, -PI / 2, -0.0002, 2 * PI - 1e-9;
  const lk::Stellen s = lk::_stellen(phi);
  const int erwartet[] = {0, 1024, 2048, 2048, 3072, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s(0, i), erwartet[i]) << phi(0, i);
  lk::Feld gedreht(1, 2);
  gedreht << 1.234, 1.234 + PI;
  const lk::Stellen g = lk::_stellen(gedreht, 1.234);
  EXPECT_EQ(g(0, 0), 0);
  EXPECT_EQ(g(0, 1), 2048);
}

TEST(LichtKreisModell, FineTableStretchesAcrossTheEnd) {
  lk::Tafel t(1024, 3);
  for (int k = 0; k < 1024; ++k) t.row(k) << k / 1024.0, 1.0 - k / 1024.0, (k % 7) / 7.0;
  const lk::FeinTafel f = lk::_fein(t);
  ASSERT_EQ(f.rows(), 4096);
  for (int m = 0; m < 1024; m += 37) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(f(4 * m, c), static_cast<float>(t(m, c)));
  }
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(f(4095, c), static_cast<float>(0.25 * t(1023, c) + 0.75 * t(0, c)));
  }
}

TEST(LichtKreisModell, BlurAlongTheRing) {
  const lk::Tafel t = lk::farbtafel(0);
  const lk::Tafel ohne = lk::_umlauf_glatt(t, 0);
  EXPECT_LT((ohne - t).abs().maxCoeff(), 1e-12);

  lk::Tafel konstant = lk::Tafel::Constant(1024, 3, 0.37);
  for (double sigma : {1.0, 9.66, 33.2, 500.0}) {
    EXPECT_LT((lk::_umlauf_glatt(konstant, sigma) - 0.37).abs().maxCoeff(), 1e-12) << sigma;
    const lk::Tafel g = lk::_umlauf_glatt(t, sigma);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g.col(c).sum(), t.col(c).sum(), 1e-9) << sigma;
  }

  // One lit row near the end spreads across row 0 as a wrapped Gaussian.
  lk::Tafel punkt = lk::Tafel::Zero(1024, 3);
  punkt(1020, 0) = 1.0;
  const lk::Tafel g = lk::_umlauf_glatt(punkt, 5.0);
  const auto gauss = [](double d) { return std::exp(-d * d / 50.0) / std::sqrt(2 * PI * 25.0); };
  EXPECT_NEAR(g(1020, 0), gauss(0), 1e-9);
  EXPECT_NEAR(g(0, 0), gauss(4), 1e-9);
  EXPECT_NEAR(g(5, 0), gauss(9), 1e-9);
  EXPECT_NEAR(g(1015, 0), gauss(5), 1e-9);
  EXPECT_LT(std::abs(g(500, 0)), 1e-12);
  // An odd row count takes the same route.
  EXPECT_LT((lk::_umlauf_glatt(lk::Tafel::Constant(1023, 3, 0.5), 7.0) - 0.5).abs().maxCoeff(), 1e-12);
}

}  // namespace
