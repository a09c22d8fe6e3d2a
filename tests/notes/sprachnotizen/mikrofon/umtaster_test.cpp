#include "notes/sprachnotizen/mikrofon/umtaster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

// A ramp is reproduced exactly by linear interpolation, so output k shows
// its input position.
wav::Audio rampe(std::size_t von, std::size_t n) {
  wav::Audio a(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<float>((von + i) * 1e-4);
  return a;
}

std::vector<std::size_t> laengen(double rate, std::size_t block, int bloecke) {
  Umtaster u(rate);
  std::vector<std::size_t> aus;
  for (int b = 0; b < bloecke; ++b) aus.push_back(u.schieben(wav::Audio(block, 0.1f)).size());
  return aus;
}

TEST(NotizUmtaster, StepsAndWidths) {
  struct Fall {
    double von;
    double schritt;
    int breite;
  };
  for (const Fall& f : {Fall{8000, 0.5, 1}, Fall{11025, 0.6890625, 1}, Fall{22050, 1.378125, 1}, Fall{24000, 1.5, 2},
                        Fall{32000, 2.0, 2}, Fall{40000, 2.5, 2}, Fall{44100, 2.75625, 3}, Fall{48000, 3.0, 3},
                        Fall{88200, 5.5125, 6}, Fall{96000, 6.0, 6}, Fall{192000, 12.0, 12}}) {
    Umtaster u(f.von);
    EXPECT_EQ(u.schritt(), f.schritt) << f.von;
    EXPECT_EQ(u.breite(), f.breite) << f.von;
  }
}

TEST(NotizUmtaster, OutputPerBlock) {
  EXPECT_EQ(laengen(8000, 160, 3), (std::vector<std::size_t>{319, 320, 320}));
  EXPECT_EQ(laengen(44100, 882, 3), (std::vector<std::size_t>{320, 320, 320}));
  EXPECT_EQ(laengen(48000, 960, 3), (std::vector<std::size_t>{320, 320, 320}));
  const auto l = laengen(11025, 220, 40);
  EXPECT_EQ(l[0], 318u);
  for (std::size_t i = 1; i < l.size(); ++i) EXPECT_TRUE(l[i] == 319 || l[i] == 320) << i;
  Umtaster gleich(16000);
  EXPECT_EQ(gleich.schieben(wav::Audio{0.5f, -2.0f}), (wav::Audio{0.5f, -2.0f}));
  Umtaster u(8000);
  EXPECT_TRUE(u.schieben({}).empty());
  EXPECT_TRUE(u.schieben(wav::Audio{0.25f}).empty());
  EXPECT_EQ(u.schieben(wav::Audio{0.75f}), (wav::Audio{0.25f, 0.5f, 0.75f}));
}

TEST(NotizUmtaster, BlockBordersDoNotChangeTheOutput) {
  for (double rate : {8000.0, 11025.0, 44100.0, 48000.0}) {
    Umtaster ganz(rate);
    const wav::Audio am_stueck = ganz.schieben(rampe(0, 4000));
    Umtaster stueckweise(rate);
    wav::Audio gesammelt;
    std::size_t pos = 0;
    for (std::size_t groesse : {1u, 7u, 500u, 1u, 333u, 1158u, 2000u}) {
      const auto teil = stueckweise.schieben(rampe(pos, std::min<std::size_t>(groesse, 4000 - pos)));
      gesammelt.insert(gesammelt.end(), teil.begin(), teil.end());
      pos += std::min<std::size_t>(groesse, 4000 - pos);
    }
    ASSERT_EQ(gesammelt.size(), am_stueck.size()) << rate;
    for (std::size_t k = 0; k < gesammelt.size(); ++k) EXPECT_NEAR(gesammelt[k], am_stueck[k], 1e-6) << rate << " " << k;
  }
  // One sample at a time at 48 kHz: outputs sit on inputs 0, 3, 6, ... (after
  // the three-tap average, which delays the ramp by one sample).
  Umtaster u(48000);
  wav::Audio aus;
  for (std::size_t i = 0; i < 30; ++i) {
    const auto teil = u.schieben(rampe(i, 1));
    aus.insert(aus.end(), teil.begin(), teil.end());
  }
  ASSERT_GE(aus.size(), 9u);
  for (std::size_t k = 1; k < 9; ++k) EXPECT_NEAR(aus[k], (3 * k - 1) * 1e-4, 1e-7) << k;
}

}  // namespace
}  // namespace quorvel::sprachnotizen::mikrofon
