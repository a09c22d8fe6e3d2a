#include "sessions/audio/sitzung_ton/hochpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quorvel::sitzung_ton {
namespace {

std::vector<float> sinus(double hz, std::size_t n, double amp = 0.5) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * i / AUFNAHME_RATE));
  return x;
}

double db_mitte(const std::vector<float>& ein, const std::vector<float>& aus) {
  // RMS of the middle half against the matching input samples.
  double e = 0, a = 0;
  for (std::size_t i = aus.size() / 4; i < 3 * aus.size() / 4; ++i) {
    e += static_cast<double>(ein[i + HP_VORLAUF]) * ein[i + HP_VORLAUF];
    a += static_cast<double>(aus[i]) * aus[i];
  }
  return 10 * std::log10(a / e);
}

TEST(Hochpass, GivesTheMiddleAlignedWithItsInput) {
  EXPECT_TRUE(hochpass(std::vector<float>(4096, 0.3f)).empty());
  EXPECT_TRUE(hochpass(std::vector<float>(10, 0.3f)).empty());
  const auto y = hochpass(std::vector<float>(4096 + 500, 0.3f));
  ASSERT_EQ(y.size(), 500u);
  for (float v : y) EXPECT_NEAR(v, 0.0f, 1e-6f);  // direct current is gone
}

TEST(Hochpass, PassesSpeechAndCutsRumble) {
  const std::size_t n = 4096 + 4 * AUFNAHME_RATE;
  const auto kilo = sinus(1000, n);
  const auto y = hochpass(kilo);
  EXPECT_NEAR(db_mitte(kilo, y), 0.0, 0.01);
  // no shift: output i is input i + 2048
  for (std::size_t i = 10000; i < 10100; ++i) EXPECT_NEAR(y[i], kilo[i + HP_VORLAUF], 2e-3f);
  const auto ecke = sinus(55, n);
  EXPECT_NEAR(db_mitte(ecke, hochpass(ecke)), -6.02, 0.2);
  const auto zehn = sinus(10, n);
  EXPECT_LT(db_mitte(zehn, hochpass(zehn)), -50.0);
}

TEST(Hochpass, PiecesWithRealNeighboursEqualTheWhole) {
  std::mt19937 gen(3);
  std::normal_distribution<float> v(0.0f, 0.2f);
  std::vector<float> x(200000);
  for (auto& s : x) s = v(gen);
  const auto ganz = hochpass(x);
  const std::size_t stueck = 30000;
  for (std::size_t a = 0; a + stueck <= ganz.size(); a += stueck) {
    const auto teil = hochpass(std::span(x).subspan(a, stueck + 2 * HP_VORLAUF));
    ASSERT_EQ(teil.size(), stueck);
    for (std::size_t i = 0; i < stueck; ++i) ASSERT_NEAR(teil[i], ganz[a + i], 1e-5f) << a + i;
  }
}

TEST(Hochpass, OneKernelAndSpectrumPerRate) {
  EXPECT_EQ(_hochpass_daza(44100).get(), _hochpass_daza(44100).get());
  hochpass(std::vector<float>(5000, 0.1f), 22050);
  const auto vorher = _hochpass_spektren();
  hochpass(std::vector<float>(9000, 0.1f), 22050);
  EXPECT_EQ(_hochpass_spektren(), vorher);
  double summe = 0;
  for (double c : *_hochpass_daza(22050)) summe += c;
  EXPECT_NEAR(summe, 0.0, 1e-12);
}

}  // namespace
}  // namespace quorvel::sitzung_ton
