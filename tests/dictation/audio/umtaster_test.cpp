#include "dictation/audio/umtaster.h"

#include <gtest/gtest.h>

#include <random>

#include "dictation/audio/resample.h"

namespace quorvel::audio {
namespace {

std::vector<float> rauschen(std::size_t n) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> v(-0.7f, 0.7f);
  std::vector<float> x(n);
  for (auto& s : x) s = v(gen);
  return x;
}

std::vector<float> gestueckelt(int rate, const std::vector<float>& x, const std::vector<std::size_t>& groessen) {
  Umtaster u(rate);
  std::vector<float> raus;
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < x.size(); ++i) {
    const std::size_t n = std::min(groessen[i % groessen.size()], x.size() - pos);
    const auto teil = u.gib(std::span(x).subspan(pos, n));
    raus.insert(raus.end(), teil.begin(), teil.end());
    pos += n;
  }
  const auto rest = u.gib({}, true);
  raus.insert(raus.end(), rest.begin(), rest.end());
  EXPECT_TRUE(u.gib({}, true).empty());
  return raus;
}

TEST(Umtaster, HoldsBackThirtyOneSamplesUntilTheFinalCall) {
  Umtaster u(48000);
  EXPECT_EQ(u.gib(rauschen(4800)).size(), 1590u);
  EXPECT_EQ(u.gib({}, true).size(), 10u);
  Umtaster klein(48000);
  EXPECT_TRUE(klein.gib(std::vector<float>(20, 0.1f)).empty());
  EXPECT_TRUE(klein.gib(std::vector<float>(11, 0.1f)).empty());
  EXPECT_TRUE(klein.gib({}).empty());
  EXPECT_EQ(klein.gib({}, true).size(), 10u);  // nothing was lost: round(31/3)
}

TEST(Umtaster, BlockCutsGiveTheOutputOfOneCall) {
  for (int rate : {48000, 44100, 22050, 16000, 8000}) {
    const auto x = rauschen(static_cast<std::size_t>(rate) / 2 + 17);
    Umtaster ganz(rate);
    const auto soll = ganz.gib(x, true);
    for (const auto& schnitt : std::vector<std::vector<std::size_t>>{{1}, {31}, {32}, {62}, {1000}, {1, 31, 62, 5, 1000, 0}}) {
      const auto ist = gestueckelt(rate, x, schnitt);
      ASSERT_EQ(ist.size(), soll.size()) << rate;
      for (std::size_t i = 0; i < soll.size(); ++i) ASSERT_NEAR(ist[i], soll[i], 1e-5f) << rate << " at " << i;
    }
  }
}

TEST(Umtaster, MatchesTheBatchResamplerAndItsLength) {
  const auto x = rauschen(44100);
  Umtaster u(44100);
  const auto y = u.gib(x, true);
  EXPECT_EQ(y.size(), 16000u);
  const auto batch = _resample(x, 44100);
  ASSERT_EQ(batch.size(), y.size());
  for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], batch[i], 1e-5f) << i;
}

TEST(Umtaster, SixteenKilohertzPassesSampleForSample) {
  const auto x = rauschen(1000);
  Umtaster u(16000);
  auto y = u.gib(x);
  EXPECT_EQ(y.size(), 1000u - 31);
  const auto rest = u.gib({}, true);
  y.insert(y.end(), rest.begin(), rest.end());
  EXPECT_EQ(y, x);
}

TEST(Umtaster, UpsamplingInterpolatesAndRepeatsTheLastSample) {
  std::vector<float> x(10);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  Umtaster u(8000);
  const auto y = u.gib(x, true);
  ASSERT_EQ(y.size(), 20u);
  for (std::size_t j = 0; j < 19; ++j) EXPECT_FLOAT_EQ(y[j], 0.5f * j);
  EXPECT_FLOAT_EQ(y[19], 9.0f);
}

TEST(Umtaster, VeryShortStreams) {
  EXPECT_TRUE(Umtaster(48000).gib({}, true).empty());
  EXPECT_TRUE(Umtaster(48000).gib(std::vector<float>{0.5f}, true).empty());
  const auto zwei = Umtaster(48000).gib(std::vector<float>{0.5f, 0.5f}, true);
  ASSERT_EQ(zwei.size(), 1u);
  // the first output is the low-pass at source 0 with zeros before the stream
  const auto h = *_tiefpass_daza(48000);
  EXPECT_NEAR(zwei[0], 0.5 * (h[31] + h[30]), 1e-6);
}

}  // namespace
}  // namespace quorvel::audio
