#include "dictation/guards/streaming/chunk_planner.h"

#include "../../ton_im_speicher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace quorvel::streaming {
namespace {

// Speech-like samples: a steady tone at `level` (level 0 is silence).
void append(std::vector<float>& out, double seconds, float level) {
  const auto n = static_cast<std::size_t>(std::llround(seconds * 16000));
  for (std::size_t i = 0; i < n; ++i) out.push_back(i % 2 ? level : -level);
}

std::vector<float> make(std::initializer_list<std::pair<double, float>> runs) {
  std::vector<float> out;
  for (auto [s, l] : runs) append(out, s, l);
  return out;
}

TEST(ChunkPlanner, ShortRecordingWaitsForFinal) {
  ChunkPlanner planner;
  const std::vector<float> audio = make({{3.0, 0.3f}});
  EXPECT_FALSE(planner.next_chunk(std::span<const float>()));
  EXPECT_FALSE(planner.next_chunk(audio));
  const auto piece = planner.next_chunk(audio, true);
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->size(), audio.size());
  EXPECT_EQ(planner.consumed, audio.size());
  EXPECT_EQ(planner.chunks, 1u);
  EXPECT_FALSE(planner.next_chunk(audio, true));
  ChunkPlanner one;
  EXPECT_EQ(one.next_chunk(std::vector<float>{0.1f}, true)->size(), 1u);
}

TEST(ChunkPlanner, PauseCutLiesInsideThePause) {
  ChunkPlanner planner;
  const std::vector<float> audio = make({{3.5, 0.3f}, {1.5, 0.001f}, {3.0, 0.3f}});
  const auto piece = planner.next_chunk(audio);
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->size(), 64320u);  // confirmed at the shortest length, 4.02 s
  EXPECT_EQ(planner.consumed, 64320u);
  EXPECT_EQ(planner.notbremsen, 0u);
}

TEST(ChunkPlanner, EmergencyCutAtTheQuietestFrameBeforeTheLimit) {
  ChunkPlanner planner;
  std::vector<float> audio = make({{30.0, 0.3f}});
  // Two equally quiet frames in the search window: the earlier one wins.
  for (std::size_t i = 0; i < 480; ++i) audio[372800 + i] = audio[377600 + i] = 0.1f;
  const auto piece = planner.next_chunk(audio);
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->size(), 372800u + 240u);
  EXPECT_EQ(planner.notbremsen, 1u);
  // A first pause after 26 s is replaced by the emergency cut as well.
  ChunkPlanner late;
  const std::vector<float> long_speech = make({{26.5, 0.3f}, {2.0, 0.0f}, {2.0, 0.3f}});
  const auto cut = late.next_chunk(long_speech);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), 400000u);
  EXPECT_EQ(late.notbremsen, 1u);
}

TEST(ChunkPlanner, TargetCutOnFastMachines) {
  ChunkPlanner planner(16000, 3.0, 5.0);
  EXPECT_FALSE(planner.next_chunk(make({{4.5, 0.3f}})));
  const auto piece = planner.next_chunk(make({{5.5, 0.3f}}));
  ASSERT_TRUE(piece);
  EXPECT_GE(piece->size(), 48000u);
  EXPECT_LE(piece->size(), 80000u);
  EXPECT_EQ(planner.zielschnitte, 1u);
  EXPECT_EQ(planner.notbremsen, 0u);
  ChunkPlanner slow(16000, MITLAUF_MIN_CHUNK_S, MAX_CHUNK_S);
  ASSERT_TRUE(slow.next_chunk(make({{25.5, 0.3f}})));
  EXPECT_EQ(slow.zielschnitte, 0u);
  EXPECT_EQ(slow.notbremsen, 1u);
}

TEST(ChunkPlanner, LivePathCutsLikeTheBatchPath) {
  const std::vector<float> audio = make({{3.5, 0.3f}, {1.5, 0.001f}, {6.0, 0.3f}, {1.0, 0.0f}, {2.0, 0.3f}});
  ChunkPlanner batch;
  std::vector<std::size_t> batch_pieces;
  while (auto p = batch.next_chunk(audio)) batch_pieces.push_back(p->size());
  ChunkPlanner live;
  std::vector<std::size_t> live_pieces;
  for (std::size_t i = 0; i < audio.size(); i += 512) {
    live.fuettern(std::span(audio).subspan(i, std::min<std::size_t>(512, audio.size() - i)));
    if (auto p = live.naechster()) live_pieces.push_back(p->size());
  }
  EXPECT_FALSE(live_pieces.empty());
  EXPECT_EQ(live.consumed, std::accumulate(live_pieces.begin(), live_pieces.end(), std::size_t{0}));
  const auto rest = live.naechster(true);
  ASSERT_TRUE(rest);
  EXPECT_EQ(live.consumed, audio.size());
  EXPECT_EQ(live.fuettern({}), 0u);
  EXPECT_EQ(live_pieces.front(), batch_pieces.front());
}

TEST(ChunkPlanner, ArchiveIsReadInBoundedWindows) {
  auto archive = testing::TonImSpeicher::make(make({{60.0, 0.3f}}));
  ChunkPlanner planner;
  const auto piece = planner.next_chunk(*archive);
  ASSERT_TRUE(piece);
  EXPECT_EQ(archive->groesste_lesung, 416000u);
  std::vector<float> in_memory = make({{60.0, 0.3f}});
  ChunkPlanner memory;
  EXPECT_EQ(memory.next_chunk(in_memory)->size(), piece->size());
  archive->kaputt = true;
  EXPECT_THROW(planner.next_chunk(*archive), std::runtime_error);
  EXPECT_EQ(planner.chunks, 1u);
}

TEST(ChunkPlanner, SilentLastRest) {
  ChunkPlanner planner;
  const std::vector<float> quiet(16000, 0.0f);
  EXPECT_FALSE(planner.rest_ist_still(quiet));  // no reference yet
  ASSERT_TRUE(planner.next_chunk(make({{5.0, 0.3f}}), true));
  std::vector<float> rest(16000, 0.0f);
  for (std::size_t i = 0; i < 3 * 480; ++i) rest[i] = 0.3f;
  EXPECT_TRUE(planner.rest_ist_still(rest));
  for (std::size_t i = 0; i < 4 * 480; ++i) rest[i] = 0.3f;
  EXPECT_FALSE(planner.rest_ist_still(rest));
  std::vector<float> broken(16000, 0.0f);
  for (std::size_t f = 0; f < 4; ++f) broken[f * 480] = NAN;
  EXPECT_FALSE(planner.rest_ist_still(broken));
  EXPECT_TRUE(planner.rest_ist_still(std::vector<float>(100, 0.0f)));
  EXPECT_TRUE(planner.rest_ist_still({}));
}

TEST(ChunkPlanner, TinyRestNeverGetsAPauseCut) {
  ChunkPlanner planner(16000, 0.0);
  EXPECT_FALSE(planner.next_chunk(std::vector<float>(1900, 0.0f)));
}

}  // namespace
}  // namespace quorvel::streaming
