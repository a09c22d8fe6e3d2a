#include "sessions/audio/sitzung_ton/tabelle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace quorvel::sitzung_ton {
namespace {

struct Groesse {
  int ein, aus, lagen, teiler, halb;
};

class TabelleGroesse : public ::testing::TestWithParam<Groesse> {};

TEST_P(TabelleGroesse, HasTheRowsTapsAndDivisorOfItsRatePair) {
  const auto& g = GetParam();
  const auto t = _tabelle(g.ein, g.aus);
  EXPECT_EQ(t->lagen, g.lagen);
  EXPECT_EQ(t->teiler, g.teiler);
  EXPECT_EQ(t->halb, g.halb);
  ASSERT_EQ(t->werte.size(), static_cast<std::size_t>(g.lagen) * 2 * g.halb);
  for (int k = 0; k < t->lagen; ++k) {
    const float* z = t->zeile(k);
    double summe = 0.0;
    for (int c = 0; c < 2 * t->halb; ++c) summe += z[c];
    EXPECT_NEAR(summe, 1.0, 2e-6) << "row " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Paare, TabelleGroesse,
                         ::testing::Values(Groesse{44100, 48000, 160, 300, 35}, Groesse{16000, 48000, 3, 16000, 35},
                                           Groesse{96000, 48000, 1, 48000, 70}, Groesse{48000, 16000, 1, 16000, 105},
                                           Groesse{88200, 48000, 80, 600, 64},
                                           // more than 4096 phases: rounded
                                           Groesse{44056, 48000, 4096, 0, 35}));

TEST(Tabelle, ExactlyFourThousandNinetySixPhasesKeepTheDivisor) {
  // 4096 / gcd = 4096 phases when aus = 4096·k and gcd = k.
  const auto t = _tabelle(3 * 4095, 4096 * 3);
  EXPECT_EQ(t->lagen, 4096);
  EXPECT_EQ(t->teiler, 3);
}

TEST(Tabelle, PhaseZeroPeaksOnTheExactSourceSample) {
  const auto t = _tabelle(44100, 48000);
  const float* z = t->zeile(0);
  const auto spitze = std::max_element(z, z + 70) - z;
  EXPECT_EQ(spitze, 34);
  EXPECT_NEAR(z[34], 0.92, 0.01);
}

TEST(Tabelle, ASecondCallReturnsTheStoredRecord) {
  EXPECT_EQ(_tabelle(22050, 48000).get(), _tabelle(22050, 48000).get());
}

}  // namespace
}  // namespace quorvel::sitzung_ton
