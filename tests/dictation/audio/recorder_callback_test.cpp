#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/audio/resample.h"
#include "recorder_fixture.h"

namespace quorvel::audio {
namespace {

using platform::audio::StatusFlags;
using testing::RecorderWelt;

class RecorderCallbackTest : public ::testing::Test, public RecorderWelt {
 protected:
  ~RecorderCallbackTest() override { setze_pegel_faktor(1.0); }
};

TEST_F(RecorderCallbackTest, StatusFlagsAreCountedNeverActedUpon) {
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  StatusFlags overflow;
  overflow.input_overflow = true;
  StatusFlags underflow;
  underflow.input_underflow = true;
  RecorderTestzugang::callback(r, std::vector<float>(160, 0.1f), overflow);
  EXPECT_EQ(r.aussetzer, 1);
  EXPECT_EQ(r.overflows, 1);
  EXPECT_EQ(r.last_status(), "input overflow");
  RecorderTestzugang::callback(r, std::vector<float>(160, 0.1f), underflow);
  EXPECT_EQ(r.aussetzer, 2);
  EXPECT_EQ(r.overflows, 1);
  RecorderTestzugang::callback(r, std::vector<float>(160, 0.1f));
  EXPECT_EQ(r.aussetzer, 2);
  EXPECT_EQ(r.last_status(), "input underflow");
  EXPECT_EQ(r.aufnahme_bericht(), "aussetzer=2 overflows=1 sr=16000 letzter='input underflow'");
  EXPECT_EQ(RecorderTestzugang::frames_im_speicher(r), 3u) << "the take goes on";
}

TEST_F(RecorderCallbackTest, OverflowFromTheDevice) {
  geraet(headset).overflow_bloecke = {1, 3};
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  EXPECT_EQ(r.aufnahme_bericht(), "") << "all clean";
  sim.sys->liefern(5);
  EXPECT_EQ(r.overflows, 2);
  EXPECT_EQ(r.aussetzer, 2);
}

TEST_F(RecorderCallbackTest, LevelsAndTheLevelFactor) {
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  RecorderTestzugang::callback(r, std::vector<float>(160, 0.1f));
  EXPECT_NEAR(r.anzeige_pegel, 0.55, 1e-6);
  EXPECT_NEAR(r.sample_spitze_block, 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(r.pegel_fuer_anzeige(0.2), 0.0) << "below the silence threshold";
  EXPECT_NEAR(r.pegel_fuer_anzeige(0.05), 0.55, 1e-6);
  setze_pegel_faktor(2.0);
  RecorderTestzugang::callback(r, std::vector<float>(160, 0.1f));
  EXPECT_DOUBLE_EQ(r.anzeige_pegel, 1.0);
  EXPECT_NEAR(r.sample_spitze_block, 0.2, 1e-6);
  const auto roh = r.letzter_roh_block();
  ASSERT_EQ(roh.size(), 160u);
  EXPECT_FLOAT_EQ(roh[0], 0.1f) << "the stored block stays as recorded";
}

TEST_F(RecorderCallbackTest, PeaksOfTheTakeAndSinceTheLastTick) {
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  EXPECT_EQ(r.spitze_min_seit_takt_nehmen(), std::nullopt);
  for (float p : {0.4f, 0.1f, 0.3f}) {
    std::vector<float> b(100, 0.0f);
    b[7] = -p;
    RecorderTestzugang::callback(r, b);
  }
  EXPECT_NEAR(*r.spitze_min_seit_takt_nehmen(), 0.1, 1e-6);
  EXPECT_EQ(r.spitze_min_seit_takt_nehmen(), std::nullopt) << "taken by its reader";
  EXPECT_NEAR(r.sample_spitze, 0.4, 1e-6);
}

TEST_F(RecorderCallbackTest, CollectingWholeAndNewestSeconds) {
  AudioRecorder leer(mikro_wasapi, std::nullopt, umgebung);
  EXPECT_TRUE(leer._collect(std::nullopt).empty());

  geraet(mikro_wasapi).block_frames = 4800;
  umgebung.puffer_s = 12.0;
  AudioRecorder r(mikro_wasapi, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(100);  // ten seconds at 48 kHz
  EXPECT_EQ(r._collect(1.0).size(), 16084u);
  EXPECT_EQ(r._collect(std::nullopt).size(), 160000u);
  EXPECT_EQ(r._collect(0.0).size(), 160000u);
  EXPECT_EQ(r._collect(-1.0).size(), 160000u);
  EXPECT_EQ(r.snapshot(std::nullopt).size(), 160000u);
}

TEST_F(RecorderCallbackTest, OnlyTheFirstChannelIsCollected) {
  geraet(headset).liefer_kanaele = 2;
  geraet(headset).quelle.art = platform::audio::SimQuelle::Art::Rauschen;
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(2);
  const auto ton = r._collect(std::nullopt);
  ASSERT_EQ(ton.size(), 960u);
  EXPECT_EQ(ton[5], geraet(headset).quelle.probe(5, 0, 16000.0));
}

TEST_F(RecorderCallbackTest, PassesWithholdTheNewestSamplesUntilTheEnd) {
  platform::audio::SimGeraet g;
  g.info = {"Studio", mme, 1, 48000.0};
  g.block_frames = 4800;
  const int dev = sim.sys->geraet_hinzu(g);
  AudioRecorder r(dev, g.info.name, umgebung);
  EXPECT_EQ(r.aufbereiten(), 0) << "nothing recorded";
  r.start();
  EXPECT_TRUE(r.hole_ab().empty());
  sim.sys->liefern(1);
  EXPECT_EQ(r.aufbereiten(), 1590) << "outputs up to source position 4767";
  sim.sys->liefern(1);
  EXPECT_EQ(r.aufbereiten(), 3190);
  r.schliessen();
  EXPECT_EQ(r.aufbereiten(true), 3200) << "as many as the batch path";
  EXPECT_EQ(r.hole_alles(true).ton.size(), 3200u);
}

TEST_F(RecorderCallbackTest, IncrementalPreparationMatchesTheBatchResampler) {
  for (int rate : {48000, 44100, 8000}) {
    platform::audio::SimGeraet g;
    g.info = {"Test " + std::to_string(rate), mme, 1, static_cast<double>(rate)};
    g.quelle.art = platform::audio::SimQuelle::Art::StilleDannSprache;
    g.quelle.stille_s = 0.2;
    g.block_frames = 1000;
    const int dev = sim.sys->geraet_hinzu(g);
    AudioRecorder r(dev, g.info.name, umgebung);
    r.start();
    ASSERT_EQ(r.orig_sr(), rate);
    for (int pass = 0; pass < 6; ++pass) {
      sim.sys->liefern(7);
      r._mahlen(false);
    }
    r.schliessen();
    const auto stueckweise = r.hole_alles(true).ton;
    const auto batch = r._collect(std::nullopt);
    ASSERT_EQ(stueckweise.size(), batch.size()) << rate;
    ASSERT_GT(batch.size(), 10000u);
    double max_abw = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      max_abw = std::max(max_abw, static_cast<double>(std::fabs(stueckweise[i] - batch[i])));
    }
    // At 44.1 kHz the live grid (steps of 2.75625 source samples) and the
    // batch grid (duration over output count) drift apart by a fraction of a
    // source sample over the take; at whole-number ratios they coincide.
    EXPECT_LT(max_abw, rate == 44100 ? 0.01 : 1e-6) << rate;
  }
}

// The live passes and the batch path keep a broken sample to its neighbours
// alike, so a take stays the same whichever path hands it over.
TEST_F(RecorderCallbackTest, ANonFiniteSampleSpoilsTheSameFewSamplesOnBothPaths) {
  AudioRecorder r(mikro_wasapi, std::nullopt, umgebung);
  r.start();
  std::vector<float> block(1000);
  for (int b = 0; b < 42; ++b) {  // 42000 samples: 14000 outputs on both grids
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = 0.3f * static_cast<float>(std::sin(0.01 * (b * 1000.0 + static_cast<double>(i))));
    }
    if (b == 12) block[500] = std::numeric_limits<float>::quiet_NaN();
    RecorderTestzugang::callback(r, block);
    if (b % 9 == 0) r._mahlen(false);
  }
  r.schliessen();
  const auto stueckweise = r.hole_alles(true).ton;
  const auto batch = r._collect(std::nullopt);
  ASSERT_EQ(stueckweise.size(), batch.size());
  std::size_t verdorben = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    ASSERT_EQ(std::isfinite(stueckweise[i]), std::isfinite(batch[i])) << i;
    if (!std::isfinite(batch[i])) {
      ++verdorben;
      continue;
    }
    ASSERT_NEAR(stueckweise[i], batch[i], 1e-6) << i;
  }
  EXPECT_GT(verdorben, 0u);
  EXPECT_LE(verdorben, 22u) << "63 source samples at 48 kHz";
}

TEST_F(RecorderCallbackTest, FullRingLosesBlocksVisibly) {
  umgebung.puffer_s = 1.0;  // 2 s of mono samples
  geraet(headset).block_frames = 16000;
  AudioRecorder r(headset, std::nullopt, umgebung);
  r.start();
  sim.sys->liefern(3);
  EXPECT_EQ(r.aussetzer, 1);
  EXPECT_EQ(r.last_status(), "block lost");
  EXPECT_EQ(r._collect(std::nullopt).size(), 32000u);
  sim.sys->liefern(1);
  EXPECT_EQ(r._collect(std::nullopt).size(), 48000u) << "room again once collected";
}

}  // namespace
}  // namespace quorvel::audio
