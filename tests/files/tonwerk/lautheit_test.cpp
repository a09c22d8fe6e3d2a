#include "files/tonwerk/aufraeumen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quorvel::tonwerk::aufraeumen {
namespace {

std::vector<float> sinus(std::size_t n, double hz, int rate, double amp) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

Proben teil(const Proben& x, std::size_t von, std::size_t n) {
  std::vector<std::vector<float>> z;
  for (int c = 0; c < x.kanaele(); ++c)
    z.emplace_back(x.zeile(c).begin() + static_cast<std::ptrdiff_t>(von),
                   x.zeile(c).begin() + static_cast<std::ptrdiff_t>(von + n));
  return Proben::aus_zeilen(std::move(z));
}

TEST(Lautheit, SineAt997HzReadsMinus3AndTwoChannelsPlus3) {
  const auto s = sinus(48000 * 5, 997, 48000, 1.0);
  const auto mono = lautheit(Proben::mono(s), 48000);
  ASSERT_TRUE(mono);
  EXPECT_NEAR(*mono, -3.01, 0.03);
  const auto stereo = lautheit(Proben::aus_zeilen({s, s}), 48000);
  ASSERT_TRUE(stereo);
  EXPECT_NEAR(*stereo - *mono, 3.01, 0.01);
  // Six channels weigh alike: 10·log10(6) over one.
  const auto sechs = lautheit(Proben::aus_zeilen({s, s, s, s, s, s}), 48000);
  EXPECT_NEAR(*sechs - *mono, 10 * std::log10(6.0), 0.01);
}

TEST(Lautheit, SilenceAndShortStreamsReadNothingButKeepThePeak) {
  LautheitsMesser stille(48000, 2);
  stille.gib(Proben(2, 100000));
  EXPECT_EQ(stille.ergebnis(), std::nullopt);
  EXPECT_EQ(stille.spitze(), 0.0);
  LautheitsMesser kurz(48000, 1);
  std::vector<float> x(19199, 0.1F);
  x[50] = -0.8F;
  kurz.gib(Proben::mono(x));
  EXPECT_EQ(kurz.ergebnis(), std::nullopt);
  EXPECT_FLOAT_EQ(static_cast<float>(kurz.spitze()), 0.8F);
  kurz.gib(Proben(1));  // nothing changes
  EXPECT_FLOAT_EQ(static_cast<float>(kurz.spitze()), 0.8F);
  EXPECT_TRUE(kurz.energien().empty());
  kurz.gib(Proben::mono(std::vector<float>(1, 0.1F)));  // feeding goes on after reading
  EXPECT_EQ(kurz.energien().size(), 1u);
  EXPECT_EQ(lautheit(Proben(1), 48000), std::nullopt);
}

TEST(Lautheit, BlockSizesAtTheRates) {
  struct Fall {
    int rate;
    std::size_t taps, block, schritt;
  };
  for (const Fall f : {Fall{48000, 12000, 19200, 4800}, Fall{44100, 11025, 17640, 4410}, Fall{11025, 2756, 4410, 1102}}) {
    EXPECT_EQ(k_filter(f.rate).size(), f.taps);
    LautheitsMesser m(f.rate, 1);
    EXPECT_EQ(m.block(), f.block);
    EXPECT_EQ(m.schritt(), f.schritt);
  }
}

TEST(Lautheit, KWeightingShapesTheSpectrum) {
  // The shelf lifts highs by about 4 dB; the high pass takes out the lows.
  const double hoch = *lautheit(Proben::mono(sinus(48000 * 3, 8000, 48000, 0.5)), 48000);
  const double mitte = *lautheit(Proben::mono(sinus(48000 * 3, 997, 48000, 0.5)), 48000);
  const double tief = *lautheit(Proben::mono(sinus(48000 * 3, 20, 48000, 0.5)), 48000);
  EXPECT_NEAR(hoch - mitte, 3.3, 0.4);
  EXPECT_LT(tief - mitte, -10.0);
}

TEST(Lautheit, ChunkingDoesNotChangeTheResult) {
  const auto s = sinus(48000 * 3, 440, 48000, 0.3);
  const auto ganz = Proben::aus_zeilen({s, sinus(s.size(), 1200, 48000, 0.1)});
  LautheitsMesser a(48000, 2), b(48000, 2), c(48000, 2);
  a.gib(ganz);
  for (std::size_t von = 0; von < ganz.laenge(); von += 1000) b.gib(teil(ganz, von, std::min<std::size_t>(1000, ganz.laenge() - von)));
  std::size_t von = 0;
  for (const std::size_t n : {1u, 7u, 19199u, 1u, 50000u, 200000u}) {
    const std::size_t m = std::min(n, ganz.laenge() - von);
    c.gib(teil(ganz, von, m));
    von += m;
  }
  ASSERT_EQ(a.energien().size(), b.energien().size());
  ASSERT_EQ(a.energien().size(), c.energien().size());
  EXPECT_NEAR(*a.ergebnis(), *b.ergebnis(), 1e-9);
  EXPECT_NEAR(*a.ergebnis(), *c.ergebnis(), 1e-9);
  EXPECT_EQ(a.ergebnis(), a.ergebnis());
}

TEST(Lautheit, QuietStretchesFallBelowTheRelativeGate) {
  auto s = sinus(48000 * 4, 997, 48000, 1.0);
  const auto leise = sinus(48000 * 4, 997, 48000, 0.01);  // -40 dB
  s.insert(s.end(), leise.begin(), leise.end());
  const auto l = lautheit(Proben::mono(s), 48000);
  ASSERT_TRUE(l);
  EXPECT_NEAR(*l, -3.01, 0.3);  // without the gate it would read about -6
  // Below the absolute gate alone: nothing.
  EXPECT_EQ(lautheit(Proben::mono(sinus(48000 * 2, 997, 48000, 0.0002)), 48000), std::nullopt);
}

TEST(Lautheit, OneChannelArrayAndRowAgree) {
  const auto s = sinus(48000 * 2, 500, 48000, 0.2);
  EXPECT_EQ(lautheit(Proben::mono(s), 48000), lautheit(Proben::aus_zeilen({s}), 48000));
  LautheitsMesser m(48000, 2);
  EXPECT_THROW(m.gib(Proben::mono(s)), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::tonwerk::aufraeumen
