#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/lichtring/lichtkreis.h"
#include "ui/lichtring/pcg64.h"

namespace lk = quorvel::ui_qml::lichtkreis;

namespace {

constexpr double PI = std::numbers::pi;

TEST(LichtKreisBilder, ScaledBessel) {
  EXPECT_DOUBLE_EQ(lk::_i0e(0.0), 1.0);
  EXPECT_NEAR(lk::_i0e(std::nextafter(3.75, 0.0)), 0.2144570, 1e-7);
  EXPECT_NEAR(lk::_i0e(3.75), 0.2144570, 1e-7);
  EXPECT_NEAR(lk::_i0e(100.0), 0.03994, 1e-5);
  Eigen::ArrayXd x(3);
  x << 0.0, 3.75, 800.0;
  const Eigen::ArrayXd y = lk::_i0e(x);
  EXPECT_TRUE(y.isFinite().all());
  EXPECT_NEAR(y[2] * std::sqrt(800.0), 0.39894228, 1e-4);
}

TEST(LichtKreisBilder, BlurredRingValuesAndConservation) {
  Eigen::ArrayXd r(5);
  r << 54, 50, 0, 70, 54;
  const Eigen::ArrayXd a = lk::ring_weich(r, 54, 4.32, 3.2);
  EXPECT_NEAR(a[0], 0.5005, 5e-5);
  EXPECT_NEAR(a[1], 0.2643, 5e-5);
  EXPECT_LT(a[2], 1e-12);
  EXPECT_LT(a[3], 1e-4);
  Eigen::ArrayXd r2(2);
  r2 << 54, 70;
  const Eigen::ArrayXd b = lk::ring_weich(r2, 54, 6.24, 11);
  EXPECT_NEAR(b[0], 0.2245, 5e-5);
  EXPECT_NEAR(b[1], 0.0706, 5e-5);

  // Integrated over the plane the light equals the annulus' area.
  const int zahl = 40000;
  Eigen::ArrayXd orte(zahl);
  const double dr = 0.005;
  for (int i = 0; i < zahl; ++i) orte[i] = (i + 0.5) * dr;
  const double summe = (lk::ring_weich(orte, 54, 4.32, 3.2) * orte).sum() * 2 * PI * dr;
  EXPECT_NEAR(summe, PI * (56.16 * 56.16 - 51.84 * 51.84), 1e-3 * summe);
}

TEST(LichtKreisBilder, GroundImageExactColoursAndSymmetry) {
  for (double dpr : {1.0, 0.5}) {
    const lk::Werte<float> w = lk::grund_werte(54, dpr, {7, 8, 13});
    const int n = w.n;
    ASSERT_EQ(n, lk::hof_px(54, dpr));
    const double h = n / 2.0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const double rho = std::hypot(x + 0.5 - h, y + 0.5 - h);
        const double r = rho / dpr;
        const float* p = &w.v[(static_cast<std::size_t>(y) * n + x) * 3];
        if (r < 54 - lk::INNEN_TIEF && rho <= 54 * dpr - 0.5) {
          ASSERT_EQ(p[0], 5.0f);
          ASSERT_EQ(p[1], 8.0f);
          ASSERT_EQ(p[2], 22.0f);
        }
        if (rho >= 54 * dpr + 0.5 && std::abs(r - 54) >= lk::HOF_WEIT) {
          ASSERT_EQ(p[0], 7.0f);
          ASSERT_EQ(p[1], 8.0f);
          ASSERT_EQ(p[2], 13.0f);
        }
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(p[c], w.at(y, n - 1 - x, c));
          ASSERT_EQ(p[c], w.at(n - 1 - y, x, c));
        }
      }
    }
    // Along the axes the outermost pixel barely leaves the ground colour.
    EXPECT_LT(std::abs(w.at(n / 2, n - 1, 2) - 13.0f), 0.01f);
  }
  // A white ground caps where the halo adds to it.
  const lk::Werte<float> weiss = lk::grund_werte(54, 1, {255, 255, 255});
  EXPECT_EQ(*std::max_element(weiss.v.begin(), weiss.v.end()), 255.0f);
  EXPECT_EQ(weiss.at(164, 164 + 56, 2), 255.0f);
}

TEST(LichtKreisBilder, GlowImagesAreNonNegativeAndEmptyBeyondTheSamples) {
  for (int lage : {0, 1}) {
    const lk::Werte<float> w = lk::schein_werte(54, 1, lage);
    ASSERT_EQ(w.n, 200);
    EXPECT_GE(*std::min_element(w.v.begin(), w.v.end()), 0.0f);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(w.at(0, 0, c), 0.0f);
      EXPECT_EQ(w.at(199, 199, c), 0.0f);
      EXPECT_LT(w.at(100, 100, c), 0.003f);
    }
    // The running light is brightest at place 0.5, left of the centre.
    EXPECT_GT(w.at(100, 100 - 54, 2), 10 * w.at(100, 100 + 54, 2) + 1.0f);
  }
  // Finished, light 1 lies evenly on the ring and light 2 is gone.
  const lk::Werte<float> schluss = lk::schein_werte(54, 1, 0, 1.0);
  EXPECT_NEAR(schluss.at(100, 100 - 54, 2), schluss.at(100 - 54, 100, 2), 0.05);
  EXPECT_NEAR(schluss.at(100, 100 - 54, 2), schluss.at(100, 100 + 53, 2), 0.05);
  const lk::Werte<float> weg = lk::schein_werte(54, 1, 1, 1.0);
  EXPECT_EQ(*std::max_element(weg.v.begin(), weg.v.end()), 0.0f);
}

TEST(LichtKreisBilder, Dithering) {
  lk::Werte<float> w{64, std::vector<float>(64 * 64 * 3)};
  for (std::size_t i = 0; i < w.v.size(); ++i) w.v[i] = (i % 3 == 0) ? 100.25f : ((i % 3 == 1) ? 0.0f : 255.0f);
  w.v[4] = -3.0f;
  w.v[7] = 300.0f;
  const std::vector<std::uint8_t> a = lk::_stufen(w, 7);
  EXPECT_EQ(a, lk::_stufen(w, 7));
  EXPECT_NE(a, lk::_stufen(w, 8));
  double summe = 0;
  for (std::size_t i = 0; i < a.size(); i += 3) summe += a[i];
  EXPECT_NEAR(summe / (64 * 64), 100.25, 0.05);
  EXPECT_EQ(a[4], 0);
  EXPECT_EQ(a[7], 255);
  for (std::size_t i = 1; i < a.size(); i += 3) {
    if (i != 4 && i != 7) {
      EXPECT_EQ(a[i], 0);
    }
    EXPECT_EQ(a[i + 1], 255);
  }
  // A grey stays grey: one noise value per pixel.
  lk::Werte<float> grau{32, {}};
  for (int i = 0; i < 32 * 32; ++i) grau.v.insert(grau.v.end(), 3, static_cast<float>(i % 251) + 0.37f);
  const std::vector<std::uint8_t> g = lk::_stufen(grau, 49734321);
  for (std::size_t i = 0; i < g.size(); i += 3) {
    ASSERT_EQ(g[i], g[i + 1]);
    ASSERT_EQ(g[i], g[i + 2]);
  }
}

TEST(LichtKreisBilder, GeneratorIsUniformAndFreshPerSeed) {
  lk::Pcg64 a(20903), b(20903);
  double summe = 0;
  for (int i = 0; i < 100000; ++i) {
    const float u = a.next_float();
    ASSERT_EQ(u, b.next_float());
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    summe += u;
  }
  EXPECT_NEAR(summe / 100000, 0.5, 0.005);
  EXPECT_NE(lk::Pcg64::saatfolge(20903), lk::Pcg64::saatfolge(21177));
  EXPECT_NE(lk::Pcg64::saatfolge(1), lk::Pcg64::saatfolge(std::uint64_t{1} << 32 | 1));
}

TEST(LichtKreisBilder, PixelsPerKind) {
  for (std::string_view art : lk::ARTEN) {
    const std::vector<std::uint8_t> p = lk::bildpunkte(art, 54, 0.5, {7, 8, 13});
    const int n = art == "grund" ? 164 : 100;
    ASSERT_EQ(p.size(), static_cast<std::size_t>(n) * n * 4) << art;
    EXPECT_EQ(p, lk::bildpunkte(art, 54, 0.5, {7, 8, 13})) << art;
    bool sichtbar = false;
    for (std::size_t i = 0; i < p.size(); i += 4) {
      if (art == "grund") {
        ASSERT_EQ(p[i + 3], 255);
      } else {
        ASSERT_EQ(p[i + 3], std::max({p[i], p[i + 1], p[i + 2]}));
        sichtbar = sichtbar || p[i + 3] > 0;
      }
    }
    if (art != "grund") {
      EXPECT_TRUE(sichtbar) << art;
    }
  }
  // Blue, green, red, alpha: the corner of the ground image is the ground.
  const std::vector<std::uint8_t> g = lk::bildpunkte("grund", 54, 1, {7, 8, 13});
  EXPECT_EQ(g[0], 13);
  EXPECT_EQ(g[1], 8);
  EXPECT_EQ(g[2], 7);
  // The glass body's middle is exactly GLAS.
  const std::size_t mitte = (164u * 328 + 164) * 4;
  EXPECT_EQ(g[mitte], 22);
  EXPECT_EQ(g[mitte + 1], 8);
  EXPECT_EQ(g[mitte + 2], 5);
  // The violet light is blue-heavy; the corner of a glow image is clear.
  const std::vector<std::uint8_t> v = lk::bildpunkte("schein2", 54, 1, {7, 8, 13});
  EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0);
  EXPECT_THROW(lk::bildpunkte("kante", 54, 1, {7, 8, 13}), std::out_of_range);
}

TEST(LichtKreisBilder, ReferenceComposesAndSaturates) {
  const lk::Werte<double> r = lk::referenz(54, 1, {7, 8, 13}, 0.0);
  ASSERT_EQ(r.n, 200);
  const lk::Werte<float> grund = lk::grund_werte(54, 1, {7, 8, 13});
  double hoechst = 0;
  for (double v : r.v) hoechst = std::max(hoechst, v);
  EXPECT_LE(hoechst, 255.0);
  EXPECT_EQ(hoechst, 255.0);
  // Where no line and no glow reaches: the middle of the ground image.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(r.at(100, 100, c), grund.at(164, 164, c), 0.003);
    EXPECT_EQ(r.at(0, 0, c), grund.at(64, 64, c));
  }
  // At clock 0 light 2 stands half a turn from light 1: both sides lit.
  EXPECT_GT(r.at(100, 100 - 54, 2), 200.0);
  EXPECT_GT(r.at(100, 100 + 54, 2), 200.0);
}

}  // namespace
