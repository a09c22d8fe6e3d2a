#include "files/tonwerk/aufraeumen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quorvel::tonwerk::aufraeumen {
namespace {

std::vector<float> rauschen(std::size_t n, float pegel, unsigned saat) {
  std::mt19937 gen(saat);
  std::uniform_real_distribution<float> v(-pegel, pegel);
  std::vector<float> x(n);
  for (auto& s : x) s = v(gen);
  return x;
}

std::vector<float> sinus(std::size_t n, double hz, double rate, double amp) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

// Feeds `x` in chunks of the given sizes (cycled) and joins everything returned.
template <class P>
Proben durch(P& p, const Proben& x, const std::vector<std::size_t>& groessen) {
  Proben aus(x.kanaele());
  std::size_t pos = 0, g = 0;
  while (pos < x.laenge()) {
    const std::size_t n = std::min(groessen[g++ % groessen.size()], x.laenge() - pos);
    std::vector<std::vector<float>> z;
    for (int c = 0; c < x.kanaele(); ++c)
      z.emplace_back(x.zeile(c).begin() + static_cast<std::ptrdiff_t>(pos),
                     x.zeile(c).begin() + static_cast<std::ptrdiff_t>(pos + n));
    aus.anhaengen(p.gib(Proben::aus_zeilen(std::move(z))));
    pos += n;
  }
  aus.anhaengen(p.ende());
  return aus;
}

TEST(Fenster, SquareRootOfPeriodicHannOverlapsToOne) {
  const auto w = fenster();
  ASSERT_EQ(w.size(), FFT);
  EXPECT_FLOAT_EQ(w[0], 0.0F);
  EXPECT_FLOAT_EQ(w[FFT / 2], 1.0F);
  for (std::size_t j = 0; j < HOP; ++j) EXPECT_NEAR(w[j] * w[j] + w[j + HOP] * w[j + HOP], 1.0, 1e-6);
}

TEST(ProfilSammler, WindowCountAtTheFrameBoundaries) {
  struct Fall {
    std::size_t proben;
    std::size_t fenster;
  };
  for (const Fall f : {Fall{1023, 0}, Fall{1024, 1}, Fall{1535, 1}, Fall{1536, 2}, Fall{4096, 7}}) {
    ProfilSammler s;
    s.gib(rauschen(f.proben, 0.1F, 1));
    EXPECT_EQ(s.pegel().size(), f.fenster) << f.proben;
    EXPECT_EQ(s.spektren().size(), f.fenster) << f.proben;
  }
}

TEST(ProfilSammler, TooShortGivesZerosAndNotSure) {
  ProfilSammler s;
  s.gib(rauschen(1000, 0.1F, 2));
  const auto p = s.profil();
  EXPECT_EQ(p.leistung, std::vector<float>(BINS, 0.0F));
  EXPECT_FALSE(p.sicher);
}

TEST(ProfilSammler, ChunkingDoesNotMoveTheWindows) {
  const auto x = rauschen(20000, 0.3F, 3);
  ProfilSammler ganz, stueckweise;
  ganz.gib(x);
  std::size_t pos = 0;
  for (const std::size_t n : {1u, 700u, 0u, 1500u, 333u, 20000u}) {
    const std::size_t m = std::min<std::size_t>(n, x.size() - pos);
    stueckweise.gib(std::span<const float>(x.data() + pos, m));
    pos += m;
  }
  ASSERT_EQ(pos, x.size());
  EXPECT_EQ(ganz.pegel(), stueckweise.pegel());
  EXPECT_EQ(ganz.spektren(), stueckweise.spektren());
}

TEST(ProfilSammler, StereoSpectraAreTheChannelMean) {
  const auto l = rauschen(1024, 0.5F, 4), r = rauschen(1024, 0.1F, 5);
  ProfilSammler sl, sr, st;
  sl.gib(l);
  sr.gib(r);
  st.gib(Proben::aus_zeilen({l, r}));
  ASSERT_EQ(st.spektren().size(), 1u);
  for (std::size_t b = 0; b < BINS; ++b)
    EXPECT_NEAR(st.spektren()[0][b], (sl.spektren()[0][b] + sr.spektren()[0][b]) / 2, 1e-3 * sl.spektren()[0][b] + 1e-6);
}

TEST(ProfilSammler, ChannelChangeDropsTheLeftover) {
  ProfilSammler s;
  s.gib(Proben::aus_zeilen({rauschen(1500, 0.2F, 6), rauschen(1500, 0.2F, 7)}));
  ASSERT_EQ(s.pegel().size(), 1u);  // 476 stereo samples wait
  const auto mono = rauschen(1024, 0.2F, 8);
  s.gib(mono);
  ASSERT_EQ(s.pegel().size(), 2u);
  ProfilSammler nur_mono;
  nur_mono.gib(mono);
  EXPECT_EQ(s.spektren()[1], nur_mono.spektren()[0]);
}

// Windows of chosen levels: each 512-sample step of constant amplitude.
std::vector<float> stufen(const std::vector<float>& amplituden) {
  std::vector<float> x;
  for (const float a : amplituden) {
    const auto r = rauschen(HOP, a, static_cast<unsigned>(x.size() + 11));
    x.insert(x.end(), r.begin(), r.end());
  }
  x.resize(x.size() + HOP, 0.0F);
  return x;
}

TEST(ProfilSammler, SureOnlyWithTwentyWindowsAndClearlyQuieterOnes) {
  struct Fall {
    std::size_t fenster;
    bool sicher;
  };
  for (const Fall f : {Fall{7, false}, Fall{19, false}, Fall{20, true}}) {
    std::vector<float> amp(f.fenster, 0.5F);
    for (std::size_t i = 0; i < 10 && i < f.fenster; ++i) amp[i] = 0.01F;
    ProfilSammler s;
    s.gib(stufen(amp));
    ASSERT_EQ(s.pegel().size(), f.fenster);
    EXPECT_EQ(s.profil().sicher, f.sicher) << f.fenster;
  }
  // Twenty windows all alike: the quiet ones are not clearly quieter.
  ProfilSammler gleich;
  gleich.gib(rauschen(1024 + 19 * HOP, 0.3F, 9));
  EXPECT_FALSE(gleich.profil().sicher);
}

TEST(ProfilSammler, ProfileIsMedianOfQuietestTimesOneAndAHalf) {
  // 85 windows: the quietest 8 form the median.
  std::vector<float> x(1024 + 84 * HOP, 0.0F);
  auto laut = rauschen(x.size(), 0.5F, 10);
  for (std::size_t i = 8 * HOP + 1024; i < x.size(); ++i) x[i] = laut[i];
  ProfilSammler s;
  s.gib(x);
  ASSERT_EQ(s.pegel().size(), 85u);
  const auto p = s.profil();
  // The first 8 windows hold silence only, so every bin's median is 0.
  EXPECT_EQ(p.leistung, std::vector<float>(BINS, 0.0F));
  EXPECT_TRUE(p.sicher);
  EXPECT_EQ(s.profil().leistung, p.leistung);  // reading changes nothing
}

TEST(ProfilSammler, PruningKeepsTheFourThousandQuietest) {
  ProfilSammler s;
  const std::size_t fenster = ProfilSammler::KUERZEN_UEBER + 1;
  std::vector<float> x = rauschen(1024 + (fenster - 1) * HOP, 0.2F, 12);
  s.gib(x);
  ASSERT_EQ(s.pegel().size(), ProfilSammler::KUERZEN_AUF);
  EXPECT_TRUE(std::is_sorted(s.pegel().begin(), s.pegel().end()));
  ProfilSammler ohne;
  ohne.gib(std::span<const float>(x.data(), 1024 + (ProfilSammler::KUERZEN_UEBER - 1) * HOP));
  std::vector<double> alle = ohne.pegel();
  ASSERT_EQ(alle.size(), ProfilSammler::KUERZEN_UEBER);
  std::sort(alle.begin(), alle.end());
  EXPECT_LE(s.pegel().back(), alle[ProfilSammler::KUERZEN_AUF]);
}

Rauschprofil profil_aus(const std::vector<float>& x) {
  ProfilSammler s;
  s.gib(x);
  return s.profil();
}

TEST(Rauschminderer, LengthsAtTheFrameBoundaries) {
  struct Fall {
    std::size_t ein, aus_gib, aus_ende;
  };
  const auto prof = profil_aus(rauschen(8192, 0.05F, 13));
  for (const Fall f : {Fall{0, 0, 0}, Fall{100, 0, 100}, Fall{512, 0, 512}, Fall{1024, 512, 512}}) {
    Rauschminderer r(prof, 1, 0.6);
    const auto a = r.gib(Proben::mono(rauschen(f.ein, 0.3F, 14)));
    EXPECT_EQ(a.laenge(), f.aus_gib) << f.ein;
    const auto b = r.ende();
    EXPECT_EQ(b.kanaele(), 1);
    EXPECT_EQ(b.laenge(), f.aus_ende) << f.ein;
    EXPECT_EQ(r.ende().laenge(), 0u);
  }
}

TEST(Rauschminderer, ChunkingGivesTheSameSamples) {
  const auto prof = profil_aus(rauschen(20000, 0.05F, 15));
  auto x = sinus(30000, 440, 48000, 0.4);
  const auto n = rauschen(x.size(), 0.05F, 16);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
  const Proben ein = Proben::aus_zeilen({x, n});
  Rauschminderer a(prof, 2, 0.6), b(prof, 2, 0.6);
  const auto ganz = durch(a, ein, {x.size()});
  std::mt19937 gen(17);
  std::vector<std::size_t> zufall;
  for (int i = 0; i < 50; ++i) zufall.push_back(std::uniform_int_distribution<std::size_t>(0, 3000)(gen));
  const auto stueckweise = durch(b, ein, zufall);
  ASSERT_EQ(ganz.laenge(), x.size());
  ASSERT_EQ(stueckweise.laenge(), x.size());
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(ganz.zeile(c)[i], stueckweise.zeile(c)[i], 1e-6) << i;
}

TEST(Rauschminderer, FarAboveTheNoiseIsIdentityWithoutShift) {
  Rauschprofil winzig{std::vector<float>(BINS, 1e-10F), true};
  const auto x = rauschen(10000, 0.5F, 18);
  Rauschminderer r(winzig, 1, 1.0);
  const auto y = durch(r, Proben::mono(x), {777});
  ASSERT_EQ(y.laenge(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y.zeile(0)[i], x[i], 1e-5) << i;
  // A zero profile (a collector that saw no window) passes the signal too.
  Rauschminderer null(Rauschprofil{std::vector<float>(BINS, 0.0F), false}, 1, 0.6);
  const auto z = durch(null, Proben::mono(x), {4096});
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(z.zeile(0)[i], x[i], 1e-5) << i;
}

TEST(Rauschminderer, StrengthIsClampedAndZeroPassesAtOnce) {
  const Rauschprofil p{std::vector<float>(BINS, 1.0F), true};
  struct Fall {
    double gegeben, staerke, boden;
  };
  for (const Fall f : {Fall{1.7, 1.0, 0.12589}, Fall{-0.2, 0.0, 1.0}, Fall{0.5, 0.5, 0.35481},
                       Fall{0.6, 0.6, 0.28840}, Fall{NAN, 0.0, 1.0}}) {
    Rauschminderer r(p, 1, f.gegeben);
    EXPECT_DOUBLE_EQ(r.staerke(), f.staerke);
    EXPECT_NEAR(r.boden(), f.boden, 1e-5);
  }
  Rauschminderer aus(p, 2, 0.0);
  const auto x = Proben::aus_zeilen({rauschen(300, 0.5F, 19), rauschen(300, 0.5F, 20)});
  const auto y = aus.gib(x);
  EXPECT_EQ(y.zeile(0), x.zeile(0));
  EXPECT_EQ(y.zeile(1), x.zeile(1));
  EXPECT_EQ(aus.ende().laenge(), 0u);
}

TEST(Rauschminderer, WrongChannelCountIsRefused) {
  Rauschminderer r(Rauschprofil{std::vector<float>(BINS, 1.0F), true}, 2, 0.6);
  EXPECT_THROW(r.gib(Proben::mono(rauschen(100, 0.1F, 21))), std::invalid_argument);
}

TEST(Rauschminderer, PureNoiseFallsTowardsTheFloorGradually) {
  // Noise far below its own profile: every bin gets the floor, and the
  // applied gain closes 40 % of the gap per frame from 1.
  const auto x = rauschen(48000, 0.1F, 22);
  Rauschprofil laut{std::vector<float>(BINS, 1e6F), true};
  Rauschminderer r(laut, 1, 1.0);
  const auto y = durch(r, Proben::mono(x), {48000});
  double e_ein = 0, e_aus = 0;
  for (std::size_t i = 24000; i < x.size(); ++i) {
    e_ein += static_cast<double>(x[i]) * x[i];
    e_aus += static_cast<double>(y.zeile(0)[i]) * y.zeile(0)[i];
  }
  // Steady state: the floor 0.126 in amplitude.
  EXPECT_NEAR(std::sqrt(e_aus / e_ein), std::pow(10.0, -18.0 / 20), 0.01);
  // The very first output samples are barely touched (gain 0.6 + 0.4 * 0.126).
  double a0 = 0, b0 = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    a0 += std::fabs(y.zeile(0)[i]);
    b0 += std::fabs(x[i]);
  }
  EXPECT_GT(a0 / b0, 0.5);
}

TEST(Rauschminderer, ReducesSteadyNoiseAndKeepsTheTone) {
  const double rate = 16000;
  const auto stille = rauschen(32000, 0.05F, 23);
  auto ton = sinus(32000, 1000, rate, 0.5);
  const auto n2 = rauschen(32000, 0.05F, 24);
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] += n2[i];
  std::vector<float> alles(stille);
  alles.insert(alles.end(), ton.begin(), ton.end());
  const auto prof = profil_aus(alles);
  EXPECT_TRUE(prof.sicher);
  Rauschminderer r(prof, 1, 1.0);
  const auto y = durch(r, Proben::mono(alles), {4800});
  double rest = 0, vorher = 0;
  for (std::size_t i = 8000; i < 32000; ++i) {
    rest += static_cast<double>(y.zeile(0)[i]) * y.zeile(0)[i];
    vorher += static_cast<double>(alles[i]) * alles[i];
  }
  EXPECT_LT(rest / vorher, 0.1);  // at least 10 dB less noise
  double ton_aus = 0, ton_ein = 0;
  for (std::size_t i = 40000; i < 64000; ++i) {
    ton_aus += static_cast<double>(y.zeile(0)[i]) * y.zeile(0)[i];
    ton_ein += static_cast<double>(alles[i]) * alles[i];
  }
  EXPECT_GT(ton_aus / ton_ein, 0.9);
}

TEST(Begrenzer, DerivedValuesAtCommonRates) {
  struct Fall {
    int rate;
    std::size_t vor;
    double loesen;
  };
  for (const Fall f : {Fall{16000, 80, 0.99921906}, Fall{22050, 110, 0.99943327}, Fall{24000, 120, 0.99947930},
                       Fall{44100, 220, 0.99971659}, Fall{48000, 240, 0.99973962}, Fall{100, 1, std::exp(-1.0 / 8)}}) {
    Begrenzer b(2, f.rate);
    EXPECT_EQ(b.vor(), f.vor) << f.rate;
    EXPECT_NEAR(b.loesen(), f.loesen, 1e-8) << f.rate;
  }
  EXPECT_NEAR(Begrenzer(1, 48000).grenze(), 0.84139514, 1e-8);
}

TEST(Begrenzer, ShorterThanTheLookAheadComesOutAtTheEnd) {
  Begrenzer b(1, 48000);
  std::vector<float> x(100, 0.95F);
  EXPECT_EQ(b.gib(Proben::mono(std::span<const float>(x.data(), 60))).laenge(), 0u);
  EXPECT_EQ(b.gib(Proben::mono(std::span<const float>(x.data() + 60, 40))).laenge(), 0u);
  EXPECT_EQ(b.gib(Proben(1)).laenge(), 0u);
  const auto rest = b.ende();
  ASSERT_EQ(rest.laenge(), 100u);
  for (const float v : rest.zeile(0)) EXPECT_LE(v, 0.8414F / 0.999999F + 1e-6F);
}

TEST(Begrenzer, SinglePeakInSteadySignal) {
  const int rate = 48000;
  const std::size_t spitze = 10000;
  std::vector<float> x(static_cast<std::size_t>(rate) * 2, 0.5F);
  x[spitze] = 1.0F;
  Begrenzer b(1, rate);
  const auto y = durch(b, Proben::mono(x), {4096});
  ASSERT_EQ(y.laenge(), x.size());
  const auto& o = y.zeile(0);
  // The descent starts vor samples before the peak, not earlier.
  EXPECT_FLOAT_EQ(o[spitze - 241], 0.5F);
  EXPECT_LT(o[spitze - 240], 0.5F);
  EXPECT_NEAR(o[spitze], 0.8414, 1e-4);
  // Back at exactly 0.5 about 0.78 s after the peak, not long before.
  const auto zurueck = std::find_if(o.begin() + spitze + 1, o.end(), [](float v) { return v == 0.5F; });
  const double nach_s = static_cast<double>(zurueck - (o.begin() + spitze)) / rate;
  EXPECT_NEAR(nach_s, 0.78, 0.03);
  EXPECT_TRUE(std::all_of(zurueck, o.end(), [](float v) { return v == 0.5F; }));
}

TEST(Begrenzer, ChunkingDoesNotChangeTheOutput) {
  auto x = rauschen(6000, 1.4F, 25);
  const Proben ein = Proben::aus_zeilen({x, sinus(6000, 300, 48000, 0.3)});
  Begrenzer a(2, 48000), b(2, 48000), c(2, 48000);
  const auto ganz = durch(a, ein, {6000});
  const auto einzeln = durch(b, ein, {1});
  const auto gemischt = durch(c, ein, {0, 239, 241, 1, 2000});
  ASSERT_EQ(ganz.laenge(), 6000u);
  ASSERT_EQ(einzeln.laenge(), 6000u);
  ASSERT_EQ(gemischt.laenge(), 6000u);
  for (int k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < 6000; ++i) {
      ASSERT_NEAR(ganz.zeile(k)[i], einzeln.zeile(k)[i], 1e-5) << i;
      ASSERT_NEAR(ganz.zeile(k)[i], gemischt.zeile(k)[i], 1e-5) << i;
    }
  for (int k = 0; k < 2; ++k)
    for (const float v : ganz.zeile(k)) ASSERT_LE(std::fabs(v), 0.84139514F / 0.999999F + 1e-6F);
}

TEST(Begrenzer, OneGainForAllChannelsAndQuietPassesUnchanged) {
  std::vector<float> l(2000, 0.2F), r(2000, 0.3F), stumm(2000, 0.0F);
  l[1000] = 0.99F;
  Begrenzer b(2, 48000);
  const auto y = durch(b, Proben::aus_zeilen({l, r}), {500});
  for (std::size_t i = 0; i < 2000; ++i) {
    if (i == 1000) continue;
    EXPECT_NEAR(y.zeile(0)[i] / 0.2F, y.zeile(1)[i] / 0.3F, 1e-5) << i;
  }
  EXPECT_LT(y.zeile(1)[1000], 0.3F);
  Begrenzer ruhig(2, 48000);
  const auto z = durch(ruhig, Proben::aus_zeilen({r, stumm}), {700});
  EXPECT_EQ(z.zeile(0), r);
  EXPECT_EQ(z.zeile(1), stumm);
}

TEST(Begrenzer, CeilingAtOrAboveFullScaleStillClips) {
  Begrenzer b(1, 48000, 3.0);
  std::vector<float> x(1000, 1.3F);
  const auto y = durch(b, Proben::mono(x), {1000});
  for (const float v : y.zeile(0)) EXPECT_LE(v, 1.0F);
}

TEST(Begrenzer, WrongChannelCountChangesNothing) {
  Begrenzer b(2, 48000);
  std::vector<float> x(300, 0.1F);
  EXPECT_EQ(b.gib(Proben::aus_zeilen({x, x})).laenge(), 60u);
  EXPECT_THROW(b.gib(Proben::mono(x)), std::invalid_argument);
  EXPECT_EQ(b.ende().laenge(), 240u);
}

TEST(BiquadIr, ImpulseResponses) {
  EXPECT_EQ(biquad_ir({1, 0, 0}, {1, 0, 0}, 4), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(biquad_ir({1, 0, 0}, {1, -0.5, 0}, 4), (std::vector<double>{1, 0.5, 0.25, 0.125}));
  EXPECT_TRUE(biquad_ir({1, 0, 0}, {1, -0.5, 0}, 0).empty());
  EXPECT_EQ(biquad_ir({1, -2, 1}, {1, 0, 0}, 5), (std::vector<double>{1, -2, 1, 0, 0}));
}

}  // namespace
}  // namespace quorvel::tonwerk::aufraeumen
