#include "dictation/engines/parakeet/stuecke.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::parakeet {
namespace {

std::vector<float> konstant(std::size_t n, float wert = 0.3f) { return std::vector<float>(n, wert); }

void lueckenlos(const std::vector<Grenze>& g, std::size_t n) {
  ASSERT_FALSE(g.empty());
  EXPECT_EQ(g.front().first, 0u);
  EXPECT_EQ(g.back().second, n);
  for (std::size_t i = 1; i < g.size(); ++i) {
    EXPECT_EQ(g[i].first, g[i - 1].second);
  }
}

TEST(ParakeetStueckeTest, ShortRecordingsStayOnePiece) {
  EXPECT_TRUE(stuecke({}).empty());
  auto wav = konstant(544000);
  EXPECT_EQ(stuecke(wav), (std::vector<Grenze>{{0, 544000}}));
}

TEST(ParakeetStueckeTest, SilenceIsCutAtTheEarliestQuietestFrame) {
  auto knapp = std::vector<float>(544001, 0.0f);
  EXPECT_EQ(stuecke(knapp), (std::vector<Grenze>{{0, 416400}, {416400, 544001}}));
  auto minute = std::vector<float>(960000, 0.0f);
  EXPECT_EQ(stuecke(minute), (std::vector<Grenze>{{0, 416400}, {416400, 960000}}));
}

TEST(ParakeetStueckeTest, ACutLandsInTheMiddleOfTheOnePause) {
  auto wav = konstant(960000);
  std::fill(wav.begin() + 480000, wav.begin() + 480800, 0.0f);
  auto g = stuecke(wav);
  EXPECT_EQ(g.front(), (Grenze{0, 480400}));
  lueckenlos(g, wav.size());
}

TEST(ParakeetStueckeTest, TenMinutesGivePiecesWithinTheWindow) {
  const std::size_t n = 600 * 16000;
  // Constant loudness: every cut at the earliest frame.
  auto flach = stuecke(konstant(n));
  EXPECT_EQ(flach.size(), 23u);
  // Loudness falling in every window: the quietest frame is always its last.
  std::vector<float> fallend(n);
  for (std::size_t i = 0; i < n; ++i) {
    fallend[i] = 1.0f - static_cast<float>(i) / static_cast<float>(n);
  }
  auto spaet = stuecke(fallend);
  EXPECT_EQ(spaet.size(), 18u);
  for (const auto* g : {&flach, &spaet}) {
    lueckenlos(*g, n);
    for (std::size_t i = 0; i + 1 < g->size(); ++i) {
      auto laenge = (*g)[i].second - (*g)[i].first;
      EXPECT_GE(laenge, 416400u);
      EXPECT_LE(laenge, 543600u);
    }
  }
}

TEST(ParakeetStueckeTest, AWindowOfUnderTwoFramesCutsAtTheTarget) {
  auto g = stuecke(konstant(2000000), 30.0, 0.04);
  lueckenlos(g, 2000000);
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    EXPECT_EQ(g[i].second - g[i].first, 480000u);
  }
}

}  // namespace
}  // namespace quorvel::parakeet
