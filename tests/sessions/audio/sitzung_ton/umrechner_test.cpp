#include "sessions/audio/sitzung_ton/umrechner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace quorvel::sitzung_ton {
namespace {

std::vector<float> rauschen(std::size_t n, unsigned saat = 7) {
  std::mt19937 gen(saat);
  std::uniform_real_distribution<float> v(-0.8f, 0.8f);
  std::vector<float> x(n);
  for (auto& s : x) s = v(gen);
  return x;
}

std::vector<float> in_stuecken(Umrechner& u, const std::vector<float>& x, const std::vector<std::size_t>& groessen) {
  std::vector<float> raus;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < x.size(); ++i) {
    const std::size_t n = std::min(groessen[i % groessen.size()] * u.kanaele(), x.size() - pos);
    const auto teil = u.gib(std::span(x).subspan(pos, n));
    raus.insert(raus.end(), teil.begin(), teil.end());
    pos += n;
  }
  const auto rest = u.gib({}, true);
  raus.insert(raus.end(), rest.begin(), rest.end());
  return raus;
}

TEST(Umrechner, FirstCallOf441FramesGives442AndHoldsBack69) {
  Umrechner u(44100, 48000);
  const auto x = rauschen(441);
  EXPECT_EQ(u.gib(x).size(), 442u);
  EXPECT_EQ(u.rest_ab(), 372);
  EXPECT_EQ(u.rest_rahmen(), 69);
  Umrechner ganz(44100, 48000);
  EXPECT_EQ(ganz.gib(x, true).size(), 480u);
}

TEST(Umrechner, EqualRatesPassThroughAndIgnoreFinal) {
  Umrechner u(48000, 48000, 2);
  const std::vector<float> x = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(u.gib(x), x);
  EXPECT_EQ(u.gib(x, true), x);
  EXPECT_EQ(u.gib(x), x);
}

TEST(Umrechner, WholeNumberRatioRoundsTheTotalHalfToEven) {
  for (const auto& [n, soll] : std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}, {3, 2}, {5, 2}, {7, 4}}) {
    Umrechner u(96000, 48000);
    auto raus = u.gib(rauschen(n));
    const auto rest = u.gib({}, true);
    EXPECT_EQ(raus.size() + rest.size(), soll) << n << " frames";
  }
}

TEST(Umrechner, AShortStreamGivesNothingBeforeTheFinalCall) {
  Umrechner u(16000, 48000);
  EXPECT_TRUE(u.gib(rauschen(35)).empty());
  EXPECT_EQ(u.gib({}, true).size(), 105u);
}

TEST(Umrechner, ConstantLevelStaysConstantAwayFromTheEnds) {
  for (const auto& [ein, aus] : std::vector<std::pair<int, int>>{{44100, 48000}, {48000, 16000}, {47999, 48000}}) {
    Umrechner u(ein, aus);
    const std::vector<float> x(20000, 0.25f);
    const auto y = u.gib(x, true);
    for (std::size_t j = 400; j + 400 < y.size(); ++j) ASSERT_NEAR(y[j], 0.25f, 1e-5f) << ein << "->" << aus << " at " << j;
  }
}

// However the stream is cut, the output is that of one final call, for
// exact phases, a whole-number ratio, rounded phases and stereo alike.
TEST(Umrechner, OutputDoesNotDependOnTheCutOfTheBlocks) {
  struct Fall {
    int ein, aus, kanaele;
  };
  const std::vector<std::vector<std::size_t>> schnitte = {{1}, {31}, {32, 0, 62}, {1000}, {7, 300, 1, 4410}};
  for (const Fall& f : {Fall{44100, 48000, 1}, Fall{48000, 16000, 1}, Fall{47999, 48000, 1}, Fall{16000, 48000, 2}}) {
    const auto x = rauschen(6000 * f.kanaele);
    Umrechner ganz(f.ein, f.aus, f.kanaele);
    const auto soll = ganz.gib(x, true);
    EXPECT_EQ(soll.size(),
              static_cast<std::size_t>(std::nearbyint(6000.0 * f.aus / f.ein)) * f.kanaele);
    for (const auto& schnitt : schnitte) {
      Umrechner u(f.ein, f.aus, f.kanaele);
      const auto ist = in_stuecken(u, x, schnitt);
      ASSERT_EQ(ist.size(), soll.size()) << f.ein << "->" << f.aus;
      for (std::size_t i = 0; i < soll.size(); ++i) ASSERT_NEAR(ist[i], soll[i], 1e-5f) << f.ein << "->" << f.aus << " at " << i;
    }
  }
}

TEST(Umrechner, RoundedPhaseThatReachesTheNextFrameUsesItsRowZero) {
  const auto tab = _tabelle(47999, 48000);
  for (std::int64_t j = 1; j <= 5; ++j) EXPECT_EQ(_quelle(j, 47999, 48000, *tab), j);
}

TEST(Umrechner, ASineKeepsItsAmplitudeAt48kFrom44k1) {
  std::vector<float> x(44100);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * i / 44100));
  Umrechner u(44100, 48000);
  const auto y = u.gib(x, true);
  ASSERT_EQ(y.size(), 48000u);
  for (std::size_t j = 1000; j < 47000; j += 97) {
    EXPECT_NEAR(y[j], 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * j / 48000), 2e-3) << j;
  }
}

TEST(Umrechner, ASizeThatIsNoWholeNumberOfFramesIsRefusedWithTheStateUntouched) {
  Umrechner u(44100, 48000, 2);
  const auto x = rauschen(882);
  Umrechner vergleich(44100, 48000, 2);
  const std::vector<float> krumm(5, 0.1f);
  EXPECT_THROW(u.gib(krumm), std::invalid_argument);
  EXPECT_EQ(u.gib(x, true), vergleich.gib(x, true));
}

}  // namespace
}  // namespace quorvel::sitzung_ton
