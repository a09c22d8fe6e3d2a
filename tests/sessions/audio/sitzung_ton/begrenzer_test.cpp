#include "sessions/audio/sitzung_ton/begrenzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace quorvel::sitzung_ton {
namespace {

std::vector<float> leise(std::size_t rahmen, int kanaele, unsigned saat = 1) {
  std::mt19937 gen(saat);
  std::uniform_real_distribution<float> v(-0.2f, 0.2f);
  std::vector<float> x(rahmen * kanaele);
  for (auto& s : x) s = v(gen);
  return x;
}

bool bitgleich(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Begrenze, APieceAtTheCeilingComesBackUntouched) {
  auto x = leise(480, 2);
  x[100] = 0.891f;
  const auto r = begrenze(x, 2, static_cast<double>(0.891f));
  EXPECT_EQ(r.staerkste, 1.0);
  EXPECT_EQ(r.x, x);
  const auto leer = begrenze({}, 2, 0.891);
  EXPECT_TRUE(leer.x.empty());
  EXPECT_EQ(leer.staerkste, 1.0);
}

TEST(Begrenze, SinglePeakLowersTheBlocksAroundItAndNothingElse) {
  const auto x = leise(100 * BLOCK, 2);
  auto y = x;
  y[2 * 1000] = 1.8f;  // left channel only, block 20
  const auto r = begrenze(y, 2, 0.891);
  const double g = static_cast<double>(0.891f / 1.8f);
  EXPECT_NEAR(r.staerkste, g, 1e-6);
  float spitze = 0.0f;
  for (float v : r.x) spitze = std::max(spitze, std::abs(v));
  EXPECT_LE(spitze, 0.891f * (1 + 1e-6f));
  for (std::size_t f = 0; f < 100 * BLOCK; ++f) {
    const bool frei = f <= 503 || f >= 3144;
    for (int c = 0; c < 2; ++c) {
      const std::size_t i = 2 * f + c;
      if (frei) {
        ASSERT_TRUE(bitgleich(r.x[i], y[i])) << "frame " << f;
      }
    }
    // both channels share one gain
    if (!frei && y[2 * f] != 0 && f != 1000) {
      ASSERT_NEAR(r.x[2 * f] / y[2 * f], r.x[2 * f + 1] / y[2 * f + 1], 1e-4) << f;
    }
  }
  // the held gain covers blocks 19 .. 56 fully, the ramp falls in ninths
  EXPECT_NEAR(r.x[2 * (19 * BLOCK + 24)] / y[2 * (19 * BLOCK + 24)], g, 1e-4);
  EXPECT_NEAR(r.x[2 * (56 * BLOCK + 23)] / y[2 * (56 * BLOCK + 23)], g, 1e-4);
  // frame 743 lies between the centres of blocks 14 and 15, which hold four
  // and five ninths of the reduction
  const std::size_t f = 15 * BLOCK + 23;
  const double gs14 = 1 - 4 * (1 - g) / 9, gs15 = 1 - 5 * (1 - g) / 9;
  EXPECT_NEAR(r.x[2 * f + 1] / y[2 * f + 1], gs14 + (gs15 - gs14) * 47.5 / BLOCK, 1e-4);
}

TEST(Begrenze, OneChannelUsesTheSampleItself) {
  auto x = leise(10 * BLOCK, 1);
  x[5 * BLOCK] = -2.0f;
  const auto r = begrenze(x, 1, 0.999);
  EXPECT_NEAR(r.staerkste, 0.999 / 2.0, 1e-6);
  EXPECT_LE(std::abs(r.x[5 * BLOCK]), 0.999f * (1 + 1e-6f));
}

TEST(Begrenze, PiecesWithMarginsEqualTheWholeStretch) {
  auto x = leise(400 * BLOCK, 2, 5);
  std::mt19937 gen(9);
  for (int i = 0; i < 30; ++i) x[gen() % x.size()] = 1.5f + static_cast<float>(gen() % 100) / 100.0f;
  const auto ganz = begrenze(x, 2, 0.891);
  const std::size_t stueck = 40 * BLOCK;
  for (std::size_t a = RAND; a + stueck + RAND <= 400 * BLOCK; a += stueck) {
    std::vector<float> teil(x.begin() + 2 * (a - RAND), x.begin() + 2 * (a + stueck + RAND));
    const auto r = begrenze(teil, 2, 0.891);
    for (std::size_t i = 0; i < 2 * stueck; ++i) ASSERT_EQ(r.x[2 * RAND + i], ganz.x[2 * a + i]) << a;
  }
}

TEST(Begrenze, FramesThatAreNoWholeNumberOfBlocksAreRefused) {
  EXPECT_THROW(begrenze(std::vector<float>(2 * 47, 0.1f), 2, 0.891), std::invalid_argument);
  EXPECT_THROW(begrenze(std::vector<float>(2 * 49, 2.0f), 2, 0.891), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::sitzung_ton
