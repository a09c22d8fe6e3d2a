#include "dictation/audio/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

namespace quorvel::audio {
namespace {

std::vector<float> rauschen(std::size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(gen);
  return v;
}

// The full linear convolution by definition, for comparison.
std::vector<float> referenz(const std::vector<float>& x, const std::vector<double>& h) {
  std::vector<float> out(x.size());
  const long m = static_cast<long>(h.size()), half = (m - 1) / 2;
  for (long i = 0; i < static_cast<long>(x.size()); ++i) {
    double s = 0.0;
    for (long k = 0; k < m; ++k) {
      const long j = i + half - k;
      if (j >= 0 && j < static_cast<long>(x.size())) s += x[static_cast<std::size_t>(j)] * h[static_cast<std::size_t>(k)];
    }
    out[static_cast<std::size_t>(i)] = static_cast<float>(s);
  }
  return out;
}

TEST(ResampleTest, KernelIsSymmetricNormalisedAndCached) {
  const Kern k = _tiefpass_daza(48000);
  ASSERT_EQ(k->size(), 63u);
  for (std::size_t i = 0; i < 31; ++i) EXPECT_NEAR((*k)[i], (*k)[62 - i], 1e-15);
  EXPECT_NEAR(std::accumulate(k->begin(), k->end(), 0.0), 1.0, 1e-12);
  EXPECT_EQ(_tiefpass_daza(48000).get(), k.get());
  EXPECT_NE(_tiefpass_daza(44100).get(), k.get());
}

TEST(ResampleTest, DirectAndFftPathsAgreeWithTheDefinition) {
  const std::vector<double> h = *_tiefpass_daza(48000);
  EXPECT_TRUE(_falten({}, h).empty());
  for (std::size_t n : {503u, 504u, 5000u}) {
    const auto x = rauschen(n);
    const auto got = _falten(x, h);
    const auto want = referenz(x, h);
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << n << " @" << i;
  }
}

// One broken sample from a device spoils only the outputs the kernel lets it
// reach, on both paths, never the rest of the take.
TEST(ResampleTest, ANonFiniteSampleReachesOnlyItsNeighbours) {
  const std::vector<double> h = *_tiefpass_daza(48000);
  for (float schlecht : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    for (std::size_t n : {503u, 20000u}) {
      auto x = rauschen(n);
      const std::size_t p = n / 3;
      x[p] = schlecht;
      const auto got = _falten(x, h);
      const auto want = referenz(x, h);
      for (std::size_t i = 0; i < n; ++i) {
        const bool erreicht = i + 31 >= p && i <= p + 31;
        ASSERT_EQ(std::isfinite(got[i]), !erreicht) << n << " @" << i;
        if (!erreicht) {
          ASSERT_NEAR(got[i], want[i], 1e-5) << n << " @" << i;
        }
      }
    }
  }
}

TEST(ResampleTest, ConstantPassesExceptAtTheEdges) {
  const std::vector<float> x(4000, 0.25f);
  const auto y = _falten(x, *_tiefpass_daza(48000));
  for (std::size_t i = 31; i < x.size() - 31; ++i) ASSERT_NEAR(y[i], 0.25f, 1e-6);
  EXPECT_LT(y[0], 0.25f * 0.9f);
}

TEST(ResampleTest, OutputLengthsRoundHalfToEven) {
  EXPECT_EQ(_resample(std::vector<float>(48000, 0.1f), 48000).size(), 16000u);
  EXPECT_EQ(_resample(std::vector<float>(3, 0.1f), 32000).size(), 2u);
  EXPECT_EQ(_resample(std::vector<float>(5, 0.1f), 32000).size(), 2u);
  EXPECT_TRUE(_resample(std::vector<float>(1, 0.1f), 48000).empty());
  const std::vector<float> same = rauschen(100);
  EXPECT_EQ(_resample(same, 16000), same);
}

TEST(ResampleTest, OnlyLongerDownsamplingIsFiltered) {
  auto unfiltered_every_third = [](const std::vector<float>& x) {
    const auto y = _resample(x, 48000);
    for (std::size_t j = 0; j < y.size(); ++j) {
      if (std::fabs(y[j] - x[3 * j]) > 1e-6) return false;
    }
    return true;
  };
  EXPECT_TRUE(unfiltered_every_third(rauschen(63)));
  EXPECT_FALSE(unfiltered_every_third(rauschen(64)));
}

TEST(ResampleTest, UpsamplingInterpolatesAndHoldsTheLastSample) {
  const std::vector<float> x = {0.0f, 1.0f, 0.5f, -1.0f};
  const auto y = _resample(x, 8000);
  ASSERT_EQ(y.size(), 8u);
  EXPECT_FLOAT_EQ(y[0], 0.0f);
  EXPECT_FLOAT_EQ(y[1], 0.5f);
  EXPECT_FLOAT_EQ(y[2], 1.0f);
  EXPECT_FLOAT_EQ(y[7], -1.0f);
  EXPECT_FLOAT_EQ(y[6], -1.0f);
}

TEST(ResampleTest, LowPassRemovesWhatWouldFoldIntoSpeech) {
  // 12 kHz at 48 kHz folds to 4 kHz at 16 kHz unless it is filtered out.
  std::vector<float> x(48000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * 12000.0 * i / 48000.0));
  const auto y = _resample(x, 48000);
  double energie = 0;
  for (std::size_t j = 100; j < y.size() - 100; ++j) energie += y[j] * y[j];
  EXPECT_LT(std::sqrt(energie / (y.size() - 200)), 0.01);
}

}  // namespace
}  // namespace quorvel::audio

namespace quorvel::audio {
namespace {

bool bitgleich(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The work done while the take runs gives the batch's samples exactly, for
// any way the archive hands the audio over and whatever the take's length;
// the block size of the transform is 1986 samples at 48 kHz.
TEST(VorresamplerTest, TheRunningResultIsTheBatchBitForBit) {
  struct Fall {
    const char* was;
    int sr;
    std::size_t n;
    std::size_t stueck;  // samples per hand-over
    std::size_t gefuettert;  // of them before the end
  };
  const std::vector<Fall> faelle = {
      {"half-second hand-overs, a tail left at the end", 48000, 240000 + 123, 24000, 240000},
      {"every sample fed", 48000, 240000, 24000, 240000},
      {"a take ending on a block boundary", 48000, 1986 * 40, 1986 * 4, 1986 * 40},
      {"nothing fed yet", 48000, 30000, 1000, 0},
      {"uneven hand-overs", 44100, 100003, 777, 99000},
      {"shorter than one block", 48000, 1500, 100, 1500},
      {"short enough for the direct path", 48000, 400, 50, 400},
  };
  for (const Fall& f : faelle) {
    const auto ton = rauschen(f.n, 11);
    Vorresampler vor(f.sr, f.n);
    for (std::size_t ab = 0; ab < f.gefuettert; ab += f.stueck) {
      vor.fuettern(std::span<const float>(ton).subspan(ab, std::min(f.stueck, f.gefuettert - ab)));
    }
    EXPECT_TRUE(bitgleich(vor.ergebnis(ton), _resample(ton, f.sr))) << f.was;
  }
}

TEST(VorresamplerTest, ABrokenSampleOrOtherAudioThanFedStillGetsTheBatch) {
  auto ton = rauschen(60000, 3);
  ton[31000] = std::numeric_limits<float>::quiet_NaN();
  Vorresampler vor(48000, ton.size());
  vor.fuettern(std::span<const float>(ton).first(48000));
  EXPECT_TRUE(bitgleich(vor.ergebnis(ton), _resample(ton, 48000))) << "a NaN inside a fed block";

  auto anders = ton;
  anders[100] += 0.5f;
  EXPECT_TRUE(bitgleich(vor.ergebnis(anders), _resample(anders, 48000))) << "not the samples fed";

  Vorresampler zu_lang(48000, 1000);
  zu_lang.fuettern(std::span<const float>(ton).first(2000));
  EXPECT_TRUE(bitgleich(zu_lang.ergebnis(ton), _resample(ton, 48000))) << "past its length";
}

}  // namespace
}  // namespace quorvel::audio
