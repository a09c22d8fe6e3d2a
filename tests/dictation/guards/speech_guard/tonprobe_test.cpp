#include "dictation/guards/speech_guard/tonprobe.h"

#include "../../ton_im_speicher.h"

#include <gtest/gtest.h>

namespace quorvel::speech_guard {
namespace {

std::vector<float> audio(std::initializer_list<std::pair<double, float>> runs) {
  std::vector<float> out;
  for (auto [seconds, level] : runs) {
    const auto n = static_cast<std::size_t>(seconds * 16000 + 0.5);
    for (std::size_t i = 0; i < n; ++i) out.push_back(i % 2 ? level : -level);
  }
  return out;
}

TEST(Tonprobe, NothingToMeasureGivesNone) {
  const std::vector<float> short_take(799, 0.1f);
  EXPECT_FALSE(tonprobe(ton::Ton(std::span<const float>())));
  EXPECT_FALSE(tonprobe(ton::Ton(short_take)));
  EXPECT_FALSE(raummass(ton::Ton(short_take)));
  EXPECT_FALSE(endet_in_stille(ton::Ton(short_take)).still);
  auto archive = testing::TonImSpeicher::make(audio({{2.0, 0.1f}}));
  archive->kaputt = true;
  EXPECT_FALSE(tonprobe(ton::Ton(*archive)));
}

TEST(Tonprobe, DigitalSilenceIsAllRoom) {
  const std::vector<float> silence(16000, 0.0f);
  const auto p = tonprobe(ton::Ton(silence));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->grund_gemessen);
  EXPECT_EQ(p->grund_quelle, "Stueck");
  EXPECT_EQ(p->raum_pegel, 0.0);
  EXPECT_EQ(p->ton_schwelle, MESSBODEN);
  EXPECT_FALSE(p->sprechpegel);
  EXPECT_EQ(p->stimmhaft_s, 0.0);
  EXPECT_EQ(p->schluss_lauf_s, 0.0);
  EXPECT_EQ(p->schluss_pause_s, -1.0);
  EXPECT_FALSE(p->ende_unsichtbar);
  EXPECT_DOUBLE_EQ(p->endstille_s, 1.0);
  EXPECT_FALSE(p->endet_in_stille);
}

TEST(Tonprobe, SpeechThenSilenceEndsInSilence) {
  const std::vector<float> take = audio({{0.3, 0.002f}, {2.0, 0.3f}, {1.3, 0.002f}});
  const Endstille end = endet_in_stille(ton::Ton(take));
  ASSERT_TRUE(end.still);
  ASSERT_TRUE(end.probe);
  EXPECT_GE(end.probe->endstille_s, 1.2);
  EXPECT_TRUE(end.probe->grund_gemessen);
  EXPECT_NEAR(*end.probe->raum_pegel, 0.002, 1e-6);
  EXPECT_NEAR(*end.probe->stimmhaft_s, 2.0, 1e-9);
  ASSERT_TRUE(end.probe->ton_bloecke);
  EXPECT_EQ(end.probe->ton_bloecke->size(), 72u);
  ProbeOptionen never;
  never.dauer_s = 0.0;
  EXPECT_FALSE(endet_in_stille(ton::Ton(take), never).still);
  EXPECT_FALSE(endet_in_stille(ton::Ton(std::span(take).first(19199))).still);
}

TEST(Tonprobe, KeyClickIsCutAndCounted) {
  for (double click : {0.05, 0.1}) {
    const std::vector<float> take = audio({{1.0, 0.3f}, {1.3, 0.002f}, {click, 0.3f}});
    const auto p = tonprobe(ton::Ton(take));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->klick_s, click);
    EXPECT_TRUE(p->endet_in_stille);
    EXPECT_DOUBLE_EQ(p->gesamt_s + p->klick_s, static_cast<double>(take.size()) / 16000);
    // The same take as an archive is cut by a view and gives the same probe.
    auto archive = testing::TonImSpeicher::make(take);
    const auto q = tonprobe(ton::Ton(*archive));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->ton_bloecke, p->ton_bloecke);
    EXPECT_EQ(q->klick_s, p->klick_s);
  }
}

TEST(Tonprobe, QuietVoiceLowersTheThreshold) {
  struct Case {
    double grund, sprech, expected;
  };
  const Case cases[] = {{0.05, 0.1, 0.0525}, {0.02, 0.15, 0.03}, {0.01, 0.1, 0.016}};
  for (const Case& c : cases) EXPECT_NEAR(_schwelle_gegen_leise_stimme(c.grund, c.sprech), c.expected, 1e-12);
  EXPECT_DOUBLE_EQ(_schwelle_gegen_leise_stimme(0.01, std::nullopt), 0.016);
}

TEST(Tonprobe, LastRunAndItsPause) {
  Spitzen fine(80, 0.0);
  for (int i = 0; i <= 49; ++i) fine[i] = 1.0;
  for (int i = 58; i <= 79; ++i) fine[i] = 1.0;
  auto [lauf, pause] = _schlusslauf(fine, 0.5, LAUF_BLOCK_S);
  EXPECT_NEAR(lauf, 0.44, 1e-12);
  EXPECT_NEAR(pause, 0.16, 1e-12);
  Spitzen joined(79, 0.0);
  for (int i = 0; i <= 49; ++i) joined[i] = 1.0;
  for (int i = 57; i <= 78; ++i) joined[i] = 1.0;
  std::tie(lauf, pause) = _schlusslauf(joined, 0.5, LAUF_BLOCK_S);
  EXPECT_NEAR(lauf, 1.58, 1e-12);
  EXPECT_EQ(pause, -1.0);
  EXPECT_EQ(_schlusslauf({}, 0.5), std::make_pair(0.0, -1.0));
}

TEST(Tonprobe, SpeechLevelNeedsThreeLoudBlocks) {
  EXPECT_FALSE(_sprechpegel({0.5, 0.6, 0.01}, 0.1));
  EXPECT_DOUBLE_EQ(*_sprechpegel({0.5, 0.7, 0.6, 0.01}, 0.1), 0.6);
}

TEST(Tonprobe, SoftEndIsABlindSpot) {
  Spitzen fine(40, 0.0);
  for (int i = 0; i < 20; ++i) fine[i] = 1.0;
  for (int i = 25; i < 33; ++i) fine[i] = 0.1;  // eight soft blocks after the last run
  EXPECT_TRUE(_ende_unsichtbar(fine, 0.25, 0.05));
  fine[32] = 0.0;
  EXPECT_FALSE(_ende_unsichtbar(fine, 0.25, 0.05));
  EXPECT_FALSE(_ende_unsichtbar(Spitzen(10, 0.0), 0.25, 0.05));
}

TEST(Tonprobe, PieceUsesTheRoomOfTheTake) {
  const std::vector<float> take = audio({{2.0, 0.3f}, {1.3, 0.004f}});
  const auto room = raummass(ton::Ton(take));
  ASSERT_TRUE(room);
  EXPECT_NEAR(*room->grund, 0.004, 1e-6);
  EXPECT_NEAR(*room->sprechpegel, 0.3, 1e-6);
  const std::vector<float> piece = audio({{1.0, 0.3f}, {0.2, 0.004f}, {1.0, 0.3f}});
  const auto p = tonprobe(ton::Ton(piece), {}, room, true);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->grund_quelle, "Aufnahme");
  EXPECT_TRUE(p->grund_gemessen);
  EXPECT_EQ(p->sprechpegel, room->sprechpegel);
  EXPECT_TRUE(p->abschnitt_offen);
  // Its own end gives no room: alone, the piece is unmeasured.
  const auto alone = tonprobe(ton::Ton(piece));
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->grund_gemessen);
  EXPECT_TRUE(alone->ende_unsichtbar);
  EXPECT_FALSE(alone->stimmhaft_s);
  const auto no_ground = tonprobe(ton::Ton(piece), {}, Raummass{std::nullopt, 0.3, 3.3});
  ASSERT_TRUE(no_ground);
  EXPECT_FALSE(no_ground->grund_gemessen);
  EXPECT_EQ(no_ground->grund_quelle, "Aufnahme");
}

TEST(Tonprobe, SoundMapHasOneFlagPerBlock) {
  const std::vector<float> take = audio({{0.6, 0.3f}, {0.63, 0.001f}});
  const auto p = tonprobe(ton::Ton(take));
  ASSERT_TRUE(p && p->ton_bloecke);
  EXPECT_EQ(p->ton_bloecke->size(), 24u);
  const auto voiced = std::count(p->ton_bloecke->begin(), p->ton_bloecke->end(), true);
  EXPECT_NEAR(*p->stimmhaft_s, 0.05 * voiced, 1e-12);
}

}  // namespace
}  // namespace quorvel::speech_guard
