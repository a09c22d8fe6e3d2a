#include "files/sprecher/merkmale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace quorvel::sprecher::merkmale {
namespace {

constexpr float BODEN = -15.942385F;  // ln(2^-23)

TEST(SprecherMerkmale, WholeFramesOnly) {
  for (const auto& [samples, rahmen] : {std::pair{399U, 0U}, std::pair{400U, 1U}, std::pair{559U, 1U},
                                        std::pair{560U, 2U}, std::pair{16000U, 98U}, std::pair{4000U, 23U}}) {
    const Matrix m = fbank(std::vector<float>(samples, 0.25F));
    EXPECT_EQ(m.zeilen, rahmen) << samples;
    EXPECT_EQ(m.spalten, 80U);
    EXPECT_EQ(m.werte.size(), rahmen * 80U);
  }
}

TEST(SprecherMerkmale, AConstantSignalLiesOnTheFloor) {
  const Matrix m = fbank(std::vector<float>(1600, 0.7F));
  for (const float v : m.werte) EXPECT_NEAR(v, BODEN, 1e-5F);
}

TEST(SprecherMerkmale, TheSixteenBitScaleLiftsEveryValueByTwiceItsLog) {
  std::mt19937 zufall(3);
  std::uniform_real_distribution<float> v(-0.5F, 0.5F);
  std::vector<float> rauschen(4000);
  for (float& x : rauschen) x = v(zufall);
  const Matrix eins = fbank(rauschen);
  const Matrix gross = fbank(rauschen, 32768.0);
  ASSERT_EQ(eins.werte.size(), gross.werte.size());
  for (std::size_t i = 0; i < eins.werte.size(); ++i) {
    ASSERT_GT(eins.werte[i], BODEN + 1.0F);
    EXPECT_NEAR(gross.werte[i] - eins.werte[i], 20.794415F, 1e-3F) << i;
  }
}

// A 1 kHz tone is loudest in the band whose centre lies nearest to 1 kHz
// on the mel scale (band 27, centred at about 1002 mel).
TEST(SprecherMerkmale, AToneLandsInItsBand) {
  std::vector<float> ton(16000);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.5F * std::sin(2 * std::numbers::pi * 1000.0 * i / 16000.0);
  const Matrix m = fbank(ton);
  for (std::size_t j = 0; j < m.zeilen; ++j) {
    std::size_t best = 0;
    for (std::size_t b = 1; b < 80; ++b)
      if (m(j, b) > m(j, best)) best = b;
    EXPECT_EQ(best, 27U) << j;
  }
}

TEST(SprecherMerkmale, MelMatrixShapeAndCache) {
  EXPECT_NEAR(_mel(20.0), 31.7486, 1e-4);
  EXPECT_NEAR(_mel(8000.0), 2840.0377, 1e-4);
  const Matrix& m = mel_matrix();
  EXPECT_EQ(m.zeilen, 257U);
  EXPECT_EQ(m.spalten, 80U);
  for (std::size_t b = 0; b < 80; ++b) {
    EXPECT_EQ(m(0, b), 0.0F);
    EXPECT_EQ(m(256, b), 0.0F);
  }
  for (const float w : m.werte) {
    EXPECT_GE(w, 0.0F);
    EXPECT_LE(w, 1.0F);
  }
  EXPECT_EQ(&mel_matrix(), &m);
  EXPECT_NE(&mel_matrix(40), &m);
  EXPECT_EQ(mel_matrix(40).spalten, 40U);
}

TEST(SprecherMerkmale, MeanNormalisation) {
  Matrix eins = fbank(std::vector<float>(400, 0.1F));
  for (std::size_t b = 0; b < 80; ++b) eins.werte[b] = static_cast<float>(b);
  for (const float v : mittel_abziehen(eins).werte) EXPECT_EQ(v, 0.0F);
  Matrix zwei{2, 2, {1, 10, 3, 20}};
  EXPECT_EQ(mittel_abziehen(zwei).werte, (std::vector<float>{-1, -5, 1, 5}));
  const Matrix leer = mittel_abziehen(Matrix{0, 80, {}});
  EXPECT_EQ(leer.zeilen, 0U);
  EXPECT_EQ(leer.spalten, 80U);
}

}  // namespace
}  // namespace quorvel::sprecher::merkmale
