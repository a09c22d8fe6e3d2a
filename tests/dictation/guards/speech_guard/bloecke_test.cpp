#include "dictation/guards/speech_guard/bloecke.h"

#include "../../ton_im_speicher.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

// Blocks of 800 samples (0.05 s at 16 kHz), each filled with its peak.
std::vector<float> blocks(std::initializer_list<std::pair<int, float>> runs, std::size_t n = 800) {
  std::vector<float> out;
  for (auto [count, peak] : runs) out.insert(out.end(), count * n, peak);
  return out;
}

Spitzen peaks(std::initializer_list<std::pair<int, double>> runs) {
  Spitzen out;
  for (auto [count, peak] : runs) out.insert(out.end(), count, peak);
  return out;
}

TEST(Bloecke, PeaksOfCompleteBlocksOnly) {
  std::vector<float> s(1999, 0.0f);
  s[10] = -0.5f;
  s[900] = 0.25f;
  s[1700] = 0.9f;  // in the incomplete block
  EXPECT_EQ(_blockspitzen(ton::Ton(s), 16000), (Spitzen{0.5, 0.25}));
  EXPECT_TRUE(_blockspitzen(ton::Ton(std::span(s).first(799)), 16000).empty());
  EXPECT_TRUE(_blockspitzen(ton::Ton(s), 10).empty());
}

TEST(Bloecke, ArchiveIsReadInPortionsWithTheSameNumbers) {
  std::vector<float> s(45 * 16000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
  auto archive = testing::TonImSpeicher::make(s);
  const Spitzen from_archive = _blockspitzen(ton::Ton(*archive), 16000);
  EXPECT_EQ(from_archive.size(), 900u);
  EXPECT_EQ(from_archive, _blockspitzen(ton::Ton(s), 16000));
  EXPECT_EQ(archive->groesste_lesung, 600u * 800u);
}

TEST(Bloecke, PeaksFromTheEnd) {
  std::vector<float> s(2000, 0.0f);
  s[1500] = 0.3f;
  s[500] = 0.2f;
  s[100] = 0.9f;  // unmeasured
  EXPECT_EQ(_spitzen_vom_ende(ton::Ton(s), 800, 5), (Spitzen{0.3f, 0.2f}));
}

TEST(Bloecke, KeyClickNeedsAShortLoudRunAfterFullSilence) {
  struct Case {
    std::vector<float> audio;
    std::size_t expected;
  };
  const Case cases[] = {
      {blocks({{25, 0.2f}}, 800 - 1), 0},                        // shorter than 26 blocks
      {blocks({{30, 0.01f}, {1, 0.2f}}), 800},                    //
      {blocks({{30, 0.01f}, {2, 0.2f}}), 1600},                   //
      {blocks({{30, 0.01f}, {3, 0.2f}}), 0},                      // speech, not a click
      {blocks({{30, 0.01f}}), 0},                                 // quiet end
      {blocks({{2, 0.01f}, {1, 0.03f}, {22, 0.01f}, {1, 0.2f}}), 0},  // loud block in the lead-in
  };
  // The threshold is the float sample value itself, so "exactly at it" is exact.
  const double schwelle = 0.03f;
  for (const Case& c : cases) EXPECT_EQ(_klick_am_ende(ton::Ton(c.audio), 16000, schwelle, 1.2), c.expected);
}

TEST(Bloecke, EndSilenceAndMedians) {
  EXPECT_DOUBLE_EQ(_endstille_s({0.5, 0.01, 0.01}, 0.03), 0.1);
  EXPECT_DOUBLE_EQ(_endstille_s({0.5, 0.01, 0.03}, 0.03), 0.0);
  EXPECT_DOUBLE_EQ(_endstille_s({}, 0.03), 0.0);
  Spitzen v{3.0, 1.0, 2.0, 4.0};
  EXPECT_DOUBLE_EQ(_mitte(v), 2.5);
  EXPECT_EQ(v, (Spitzen{1.0, 2.0, 3.0, 4.0}));
  EXPECT_DOUBLE_EQ(_mitte_sortiert({1.0, 2.0, 3.0}), 2.0);
  EXPECT_DOUBLE_EQ(_getragener_boden({0.2, 0.01, 0.05}), 0.2);
  EXPECT_DOUBLE_EQ(_getragener_boden({0.0, MESSBODEN, 0.0, 0.0, 0.0}), 0.0);
}

TEST(Bloecke, RoomLevelOnlyWhereNobodySpeaks) {
  struct Case {
    const char* name;
    Spitzen spitzen;
    std::size_t end_blocks;
    std::optional<double> grund;
  };
  const Case cases[] = {
      {"click skipped", peaks({{40, 0.3}, {20, 0.01}, {1, 0.2}}), 20, 0.01},
      {"three loud at the end", peaks({{40, 0.3}, {20, 0.01}, {3, 0.2}}), 0, std::nullopt},
      {"carrier not steady", peaks({{40, 0.3}, {3, 0.01}, {1, 0.3}}), 0, std::nullopt},
      {"voice to the end", peaks({{20, 0.3}, {6, 0.01}, {20, 0.3}}), 0, std::nullopt},
      {"steady tone", peaks({{40, 0.1}}), 40, std::nullopt},
      {"all quiet", peaks({{40, 0.01}}), 40, 0.01},
      {"digital silence", peaks({{20, 0.0}}), 4, 0.0},
      {"quieter block joins", peaks({{40, 0.3}, {1, 0.002}, {13, 0.01}}), 14, 0.01},
      {"empty", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_endstille_bloecke(c.spitzen).size(), c.end_blocks) << c.name;
    EXPECT_EQ(_grundpegel(c.spitzen, STILLE_BLOCK_S, 0.03), c.grund) << c.name;
  }
  EXPECT_DOUBLE_EQ(*_tonschwelle(peaks({{40, 0.3}, {20, 0.01}, {1, 0.2}}), STILLE_BLOCK_S, 0.03), 0.016);
  EXPECT_FALSE(_tonschwelle({}, STILLE_BLOCK_S, 0.03));
}

TEST(Bloecke, FinerGridNeedsTenBlocks) {
  EXPECT_TRUE(_endstille_bloecke(peaks({{40, 0.3}, {9, 0.01}}), 0.02).empty());
  EXPECT_EQ(_endstille_bloecke(peaks({{40, 0.3}, {10, 0.01}}), 0.02).size(), 10u);
}

TEST(Bloecke, SoundThresholdAboveTheRoom) {
  EXPECT_DOUBLE_EQ(_ueber_dem_grund(0.0), 3.0517578125e-05);
  EXPECT_DOUBLE_EQ(_ueber_dem_grund(0.01), 0.016);
}

}  // namespace
}  // namespace quorvel::speech_guard
