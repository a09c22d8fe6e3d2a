#include "dictation/engines/parakeet/tdt.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::parakeet {
namespace {

// Vocabulary of three tokens and blank (3); durations 0, 1, 2.
const TdtRegeln kRegeln{4, 3, {0, 1, 2}, 3};

Gelenk waehle(int token, int dauer_index) {
  Gelenk g{std::vector<float>(7, 0.0f)};
  g.werte[static_cast<std::size_t>(token)] = 1.0f;
  g.werte[4 + static_cast<std::size_t>(dauer_index)] = 1.0f;
  return g;
}

TEST(TdtGreedyTest, TokensStayOnTheirFrameUntilBlankOrADurationMovesOn) {
  std::vector<std::pair<std::size_t, int>> schritte;
  int angenommen = 0;
  // Frame 0: token 0 (stay), token 1 (skip 2). Frame 2: blank (stay -> +1).
  // Frame 3: token 2 (skip 1).
  auto schritt = [&](std::size_t t, int letzter) {
    schritte.emplace_back(t, letzter);
    if (t == 0) return letzter == 3 ? waehle(0, 0) : waehle(1, 2);
    if (t == 2) return waehle(3, 0);
    return waehle(2, 1);
  };
  auto tokens = tdt_greedy(4, kRegeln, schritt, [&] { ++angenommen; });
  EXPECT_EQ(tokens, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(angenommen, 3);
  EXPECT_EQ(schritte, (std::vector<std::pair<std::size_t, int>>{{0, 3}, {0, 0}, {2, 1}, {3, 1}}));
}

TEST(TdtGreedyTest, AFrameEmitsAtMostTheLimitAndAWrongWidthIsAnError) {
  auto immer = [](std::size_t, int) { return waehle(1, 0); };
  EXPECT_EQ(tdt_greedy(2, kRegeln, immer, [] {}).size(), 6u);
  auto schmal = [](std::size_t, int) { return Gelenk{std::vector<float>(5, 0.0f)}; };
  EXPECT_THROW(tdt_greedy(1, kRegeln, schmal, [] {}), std::runtime_error);
  EXPECT_TRUE(tdt_greedy(0, kRegeln, immer, [] {}).empty());
}

TEST(TdtGreedyTest, WordStartsBecomeBlanks) {
  std::vector<std::string> vokabeln{"\xE2\x96\x81Gu", "ten", "\xE2\x96\x81Tag", "<blk>"};
  EXPECT_EQ(tokens_zu_text({0, 1, 2, 7}, vokabeln), " Guten Tag");
}

}  // namespace
}  // namespace quorvel::parakeet
