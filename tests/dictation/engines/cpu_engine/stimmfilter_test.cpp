#include "dictation/engines/cpu_engine/stimmfilter.h"

#include <gtest/gtest.h>

namespace quorvel::transcriber {
namespace {

std::vector<float> mit_ton(std::size_t n, std::vector<std::pair<std::size_t, std::size_t>> laut) {
  std::vector<float> a(n, 0.0f);
  for (auto [von, bis] : laut) {
    for (std::size_t i = von; i < bis; ++i) a[i] = (i % 2 ? 0.3f : -0.3f);
  }
  return a;
}

TEST(StimmfilterTest, SilenceHasNoSpeechAndShortPausesStayInside) {
  EXPECT_TRUE(sprachstrecken(std::vector<float>(48000, 0.0f), 300).empty());
  // Two words 0.1 s apart stay one stretch; a 2 s pause splits them.
  auto nah = mit_ton(160000, {{16000, 32000}, {33600, 48000}});
  EXPECT_EQ(sprachstrecken(nah, 300).size(), 1u);
  auto fern = mit_ton(160000, {{16000, 32000}, {80000, 96000}});
  auto s = sprachstrecken(fern, 300);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_LE(s[0].anfang, 16000u);
  EXPECT_GE(s[1].ende, 96000u);
}

TEST(StimmfilterTest, TimesOnTheJoinedSpeechMapBackOntoTheCallersAxis) {
  Zeitachse achse({{16000, 32000}, {80000, 96000}});
  auto ton = mit_ton(160000, {{16000, 32000}, {80000, 96000}});
  EXPECT_EQ(achse.zusammenfuegen(ton).size(), 32000u);
  EXPECT_DOUBLE_EQ(achse.original(0.0), 1.0);
  EXPECT_DOUBLE_EQ(achse.original(0.5), 1.5);
  EXPECT_DOUBLE_EQ(achse.original(1.5), 5.5);
  EXPECT_DOUBLE_EQ(achse.original(2.2), 6.2);  // past the end: the last stretch runs on
}

}  // namespace
}  // namespace quorvel::transcriber
