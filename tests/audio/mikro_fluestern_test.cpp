#include "audio/mikro_fluestern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quorvel::mikro_fluestern {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(MikroFluestern, LimitsFollowTheNoiseFloor) {
  EXPECT_EQ(grenzen(false, 0.01).get(), &WERK);
  EXPECT_EQ(WERK, (Grenzen{0.015f, 8.0f, 0.2f, 0.95f, 0.004f, false, 0.0f}));
  struct Fall {
    std::optional<double> boden;
    float min_bezug, max_verstaerkung, leise_boden, rauschboden;
  };
  const Fall faelle[] = {
      {std::nullopt, 0.0032f, 8.0f, 0.003f, 0.002f}, {0.0, 0.0032f, 8.0f, 0.003f, 0.002f},
      {-1.0, 0.0032f, 8.0f, 0.003f, 0.002f},         {NaN, 0.0032f, 8.0f, 0.003f, 0.002f},
      {0.0002, 0.0015f, 40.0f, 0.0015f, 0.0002f},    {0.0005, 0.0015f, 24.0f, 0.0015f, 0.0005f},
      {0.001, 0.0016f, 12.0f, 0.0015f, 0.001f},      {0.01, 0.015f, 8.0f, 0.004f, 0.01f},
  };
  for (const Fall& f : faelle) {
    const auto g = grenzen(true, f.boden);
    EXPECT_NE(g.get(), &WERK);
    EXPECT_FLOAT_EQ(g->min_bezug, f.min_bezug) << f.boden.value_or(-9);
    EXPECT_FLOAT_EQ(g->max_verstaerkung, f.max_verstaerkung) << f.boden.value_or(-9);
    EXPECT_FLOAT_EQ(g->leise_boden, f.leise_boden) << f.boden.value_or(-9);
    EXPECT_FLOAT_EQ(g->rauschboden, f.rauschboden);
    EXPECT_FLOAT_EQ(g->ziel, 0.2f);
    EXPECT_FLOAT_EQ(g->clip_grenze, 0.95f);
    EXPECT_TRUE(g->energie_regel);
  }
}

// Windows of 512 samples; each listed window peaks at the given value.
std::vector<float> fenster(const std::vector<float>& spitzen) {
  std::vector<float> s(spitzen.size() * 512, 0.0f);
  for (std::size_t i = 0; i < spitzen.size(); ++i) s[i * 512 + 100] = spitzen[i];
  return s;
}

TEST(MikroFluestern, EnergyRuleCountsRunsOfThreeAndAsksForSpread) {
  const Energieurteil leer = energie_urteil({}, 16000, std::nullopt);
  EXPECT_EQ(leer, (Energieurteil{false, "fluestern_keine_energie", 0.0, 0.0, 0.002, 0}));

  const std::vector<float> tausend(1000, 0.001f);
  EXPECT_EQ(energie_urteil(tausend, 16000, 0.002).bloecke, 2);

  std::vector<float> sechs(20, 0.0f), sieben(20, 0.0f), paare(20, 0.0f);
  for (int i = 2; i < 8; ++i) sechs[i] = 0.1f;
  for (int i = 2; i < 9; ++i) sieben[i] = 0.1f;
  for (int i = 0; i < 20; i += 3) paare[i] = paare[i + 1 < 20 ? i + 1 : i] = 0.1f;
  const Energieurteil u6 = energie_urteil(fenster(sechs), 16000, 0.002);
  EXPECT_DOUBLE_EQ(u6.energie_s, 0.192);
  EXPECT_EQ(u6.regel, "fluestern_keine_energie");
  const Energieurteil u7 = energie_urteil(fenster(sieben), 16000, 0.002);
  EXPECT_DOUBLE_EQ(u7.energie_s, 0.224);
  EXPECT_TRUE(std::isinf(u7.spreizung));  // most windows are digital silence
  EXPECT_EQ(u7.regel, "fluestern");
  EXPECT_TRUE(u7.stimme);
  EXPECT_DOUBLE_EQ(energie_urteil(fenster(paare), 0, 0.002).energie_s, 0.0);

  // A steady level: loud throughout but no movement.
  std::vector<float> gleich(16000, 0.0f);
  for (std::size_t i = 0; i < gleich.size(); i += 100) gleich[i] = 0.01f;
  const Energieurteil ug = energie_urteil(gleich, 16000, 0.002);
  EXPECT_EQ(ug.bloecke, 32);
  EXPECT_DOUBLE_EQ(ug.energie_s, 1.024);
  EXPECT_DOUBLE_EQ(ug.spreizung, 1.0);
  EXPECT_EQ(ug.regel, "fluestern_gleichmaessig");
  // No sample rate counts as 16 kHz.
  EXPECT_EQ(energie_urteil(gleich, 0, 0.002), ug);
}

}  // namespace
}  // namespace quorvel::mikro_fluestern
