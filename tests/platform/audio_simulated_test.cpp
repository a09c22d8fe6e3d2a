#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "data_folders.h"

namespace quorvel::platform::audio {
namespace {

struct Empfang {
  std::vector<float> samples;
  int channels = 0;
  int blocks = 0;
  int overflows = 0;
};

BlockCallback sammler(Empfang& e) {
  return [&e](const float* data, std::size_t frames, int channels, StatusFlags flags) {
    e.samples.insert(e.samples.end(), data, data + frames * static_cast<std::size_t>(channels));
    e.channels = channels;
    ++e.blocks;
    e.overflows += flags.input_overflow ? 1 : 0;
  };
}

class SimulatedAudioTest : public ::testing::Test {
 protected:
  SimulatedAudioTest() {
    api = sys.host_api_hinzu("MME");
    SimGeraet g;
    g.info = {"Mikrofon", api, 2, 48000.0};
    dev = sys.geraet_hinzu(g);
    sys.setze_standard(dev);
  }
  std::unique_ptr<InputStream> oeffnen(Empfang& e, StreamParams p = {}) {
    auto r = sys.open_input(p, sammler(e));
    EXPECT_TRUE(r.ok()) << r.error_text;
    return std::move(r.value);
  }
  SimulatedAudioSystem sys;
  int api = 0;
  int dev = 0;
};

TEST_F(SimulatedAudioTest, DeliversGeneratorBlocksAtTheRequestedShape) {
  sys.geraet(dev).block_frames = 100;
  sys.geraet(dev).liefer_kanaele = 2;
  sys.geraet(dev).overflow_bloecke = {1};
  Empfang e;
  auto s = oeffnen(e, {std::nullopt, 8000.0, 1});
  EXPECT_EQ(sys.liefern(1), 0u) << "not started yet";
  ASSERT_TRUE(s->start().ok());
  EXPECT_EQ(sys.liefern(3), 3u);
  EXPECT_EQ(e.channels, 2);
  EXPECT_EQ(e.samples.size(), 600u);
  EXPECT_EQ(e.overflows, 1);
  EXPECT_NEAR(e.samples[2 * 10], 0.5 * std::sin(2 * M_PI * 440.0 * 10 / 8000.0), 1e-6);
  EXPECT_EQ(s->device_index(), dev);
  EXPECT_EQ(s->actual_sample_rate(), 8000.0);
  s->close();
  EXPECT_EQ(sys.liefern(1), 0u);
}

TEST_F(SimulatedAudioTest, FaultKnobs) {
  SimGeraet other;
  other.info = {"Anderes", api, 1, 44100.0};
  other.ist_rate = 44100.0;
  const int zweit = sys.geraet_hinzu(other);
  sys.geraet(dev).oeffnet_stattdessen = zweit;
  sys.geraet(zweit).erste_bloecke_still = 2;  // the knobs of the device really opened count
  Empfang e;
  auto s = oeffnen(e, {dev, 48000.0, 1});
  EXPECT_EQ(s->device_index(), zweit);
  EXPECT_EQ(s->actual_sample_rate(), 44100.0);
  s->start();
  EXPECT_EQ(sys.liefern(2), 0u);
  EXPECT_EQ(sys.liefern(1), 1u);

  sys.geraet(zweit).weg_nach_bloecken = 2;
  sys.liefern(5);
  EXPECT_EQ(e.blocks, 2);
  EXPECT_FALSE(s->active());
  EXPECT_FALSE(s->stop().ok());

  sys.geraet(dev).oeffnen_scheitert = "Device unavailable";
  auto failed = sys.open_input({dev, 48000.0, 1}, sammler(e));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error_text, "Device unavailable");
  EXPECT_EQ(sys.oeffnungen().size(), 2u);
}

TEST_F(SimulatedAudioTest, OutputRecordsWhatItPlayedAndRefusesWhatItCannot) {
  const std::vector<float> ton = {0.25f, -0.5f};
  struct Fall {
    std::vector<float> ton;
    double rate;
  };
  for (const Fall& f : {Fall{{}, 16000.0}, Fall{ton, 0.0}, Fall{ton, -1.0}, Fall{ton, std::nan("")},
                        Fall{ton, INFINITY}}) {
    EXPECT_FALSE(sys.play(f.ton, f.rate).ok()) << f.ton.size() << " at " << f.rate;
  }
  EXPECT_TRUE(sys.wiedergaben().empty());
  ASSERT_TRUE(sys.play(ton, 44100.0).ok());
  EXPECT_FALSE(sys.play({}, 16000.0).ok());
  EXPECT_TRUE(sys.wiedergabe_laeuft()) << "refused input leaves the running playback alone";
  sys.setze_ausgabe_scheitert("No output device");
  const auto r = sys.play(ton, 16000.0);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error_text, "No output device");
  ASSERT_EQ(sys.wiedergaben().size(), 1u);
  EXPECT_EQ(sys.wiedergaben()[0].ton, ton);
  EXPECT_EQ(sys.wiedergaben()[0].rate, 44100.0);
  EXPECT_FALSE(sys.wiedergabe_laeuft()) << "the running playback ends before the device fails";
  EXPECT_TRUE(sys.wiedergaben()[0].abgebrochen);
}

TEST_F(SimulatedAudioTest, PreferredHostApiIsFoundByName) {
  EXPECT_EQ(sys.preferred_input_host_api(), std::nullopt);
  const int w = sys.host_api_hinzu("Windows WASAPI");
  EXPECT_EQ(sys.preferred_input_host_api(), w);
}

class SimulatedWavTest : public quorvel::testing::DataFolderTest {};

TEST_F(SimulatedWavTest, WavSourcePlaysAtAnyRate) {
  const auto datei = work() / "ton.wav";
  {
    std::ofstream out(datei, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + 8);
    out << "WAVEfmt ";
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    out << "data";
    u32(8);
    for (std::int16_t v : {0, 16384, -16384, 32767}) u16(static_cast<std::uint16_t>(v));
  }
  const SimQuelle q = SimQuelle::aus_wav(datei);
  ASSERT_EQ(q.wav.size(), 4u);
  EXPECT_FLOAT_EQ(q.probe(1, 0, 8000.0), 0.5f);
  EXPECT_FLOAT_EQ(q.probe(2, 0, 16000.0), 0.5f) << "twice the rate holds each sample twice";
  EXPECT_FLOAT_EQ(q.probe(4, 0, 8000.0), 0.0f) << "silence after the end";
  EXPECT_THROW(SimQuelle::aus_wav(work() / "fehlt.wav"), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::platform::audio
