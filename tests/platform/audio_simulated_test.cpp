#include "platform/audio_simulated.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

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

// A block script plays its steps in order, block by block: a level as a
// square wave at that peak, a token the fake recognisers can read back, and
// a WAV for as many blocks as it lasts; then silence.
TEST_F(SimulatedAudioTest, ABlockScriptPlaysLevelsTokensAndAWavInOrder) {
  SimQuelle wav;
  wav.art = SimQuelle::Art::Wav;
  wav.wav = std::vector<float>(150, 0.25f);  // 150 frames at 8 kHz: 300 frames, two blocks of 200
  wav.wav_rate = 8000;
  auto& g = sys.geraet(dev);
  g.block_frames = 200;
  g.skript = {SimSchritt::pegel(-20.0, 2), SimSchritt::sprechen("quorvel notiz", -30.0, 3),
              SimSchritt::pegel(-300.0, 1), SimSchritt::sprechen("stopp", -30.0, 2), SimSchritt::aus(wav)};
  Empfang e;
  auto s = oeffnen(e, {std::nullopt, 16000.0, 1});
  ASSERT_TRUE(s->start().ok());
  EXPECT_EQ(sys.liefern(12), 12u);
  ASSERT_EQ(e.samples.size(), 2400u);
  const auto stueck = [&](std::size_t von, std::size_t bis) {
    return std::span<const float>(e.samples).subspan(von, bis - von);
  };
  EXPECT_FLOAT_EQ(e.samples[0], 0.1f);
  EXPECT_FLOAT_EQ(e.samples[1], -0.1f);
  EXPECT_TRUE(SimSchritt::woerter(stueck(0, 400)).empty()) << "a level is no token";
  for (float x : stueck(400, 1000)) EXPECT_FLOAT_EQ(std::fabs(x), std::pow(10.0f, -1.5f));
  for (float x : stueck(1000, 1200)) EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(SimSchritt::woerter(e.samples), (std::vector<std::string>{"quorvel notiz", "stopp"}));
  for (float x : stueck(1600, 1900)) EXPECT_EQ(x, 0.25f);
  for (float x : stueck(1900, 2400)) EXPECT_EQ(x, 0.0f) << "silence after the script";
}

// What a recogniser sees is cut anywhere, raised and softly limited: a
// token is read when a whole repetition of it is inside, and a token spoken
// on without a break counts once while a pause between makes two.
TEST(SimulatedWortTest, TokensSurviveGainLimitingAndCuts) {
  std::vector<float> a;
  const auto sprechen = [&](const std::string& w, std::size_t frames) {
    for (std::size_t k = 0; k < frames; ++k) a.push_back(SimSchritt::wort_probe(w, -30.0, k));
  };
  sprechen("milch", 1000);
  a.resize(a.size() + 50, 0.0f);
  sprechen("milch", 1000);
  sprechen("kaufen", 1000);
  std::vector<float> laut = a;
  for (float& x : laut) x = static_cast<float>(std::copysign(0.9 + 0.1 * std::tanh((std::fabs(x) * 40.0 - 0.9) / 0.1), x));
  EXPECT_EQ(SimSchritt::woerter(a), (std::vector<std::string>{"milch", "milch", "kaufen"}));
  EXPECT_EQ(SimSchritt::woerter(laut), SimSchritt::woerter(a));
  const std::size_t periode = 2 * 6 + 1 + 16 * 5;
  struct Fall {
    std::size_t von, bis;
    std::vector<std::string> woerter;
  };
  for (const Fall& f : {Fall{0, periode - 1, {}}, Fall{0, periode, {"milch"}}, Fall{1, periode + 1, {}},
                        Fall{3, 2 * periode + 3, {"milch"}}, Fall{2000, 2100, {}}, Fall{2900, 3100, {"kaufen"}}}) {
    EXPECT_EQ(SimSchritt::woerter(std::span<const float>(a).subspan(f.von, f.bis - f.von)), f.woerter)
        << f.von << ".." << f.bis;
  }
  SimQuelle sinus;
  std::vector<float> ton;
  for (std::size_t k = 0; k < 16000; ++k) ton.push_back(sinus.probe(k, 0, 16000.0));
  EXPECT_TRUE(SimSchritt::woerter(ton).empty());
}

// A stream with a thread of its own calls back there, one block per pump,
// and `liefern` returns once the blocks are through.
TEST_F(SimulatedAudioTest, AStreamOfItsOwnThreadCallsBackThereAndEndsThere) {
  auto& g = sys.geraet(dev);
  g.eigener_faden = true;
  g.weg_nach_bloecken = 3;
  std::mutex m;
  std::vector<std::thread::id> faeden;
  std::thread::id ende_auf;
  StreamParams p;
  p.finished = [&] {
    std::lock_guard l(m);
    ende_auf = std::this_thread::get_id();
  };
  auto r = sys.open_input(p, [&](const float*, std::size_t, int, StatusFlags) {
    std::lock_guard l(m);
    faeden.push_back(std::this_thread::get_id());
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(sys.liefern(2), 0u) << "not started yet";
  ASSERT_TRUE(r.value->start().ok());
  EXPECT_EQ(sys.liefern(2), 2u);
  {
    std::lock_guard l(m);
    ASSERT_EQ(faeden.size(), 2u) << "through when liefern returns";
    EXPECT_NE(faeden[0], std::this_thread::get_id());
    EXPECT_EQ(faeden[0], faeden[1]);
  }
  EXPECT_EQ(sys.liefern(3), 1u);
  std::lock_guard l(m);
  EXPECT_EQ(ende_auf, faeden[0]) << "the unplugging is reported on the stream's thread";
  EXPECT_FALSE(r.value->active());
}

// Like a driver's: stopping waits for a callback under way, and a callback
// may close its own stream without waiting for itself.
TEST_F(SimulatedAudioTest, StopWaitsForTheCallbackUnderWayAndACallbackMayCloseItsStream) {
  sys.geraet(dev).eigener_faden = true;
  std::mutex m;
  std::condition_variable cv;
  bool drin = false, los = false, fertig = false;
  auto r = sys.open_input({}, [&](const float*, std::size_t, int, StatusFlags) {
    std::unique_lock l(m);
    drin = true;
    cv.notify_all();
    cv.wait(l, [&] { return los; });
    fertig = true;
  });
  ASSERT_TRUE(r.ok());
  auto strom = std::move(r.value);
  ASSERT_TRUE(strom->start().ok());
  std::thread pumpe([&] { sys.liefern(1); });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return drin; });
  }
  std::atomic<bool> fertig_beim_stopp{false};
  std::atomic<bool> stoppt{false};
  std::thread stopper([&] {
    stoppt = true;
    strom->stop();
    std::lock_guard l(m);
    fertig_beim_stopp = fertig;
  });
  // The pause only gives a stop that does not wait the chance to show it;
  // a stop that waits passes however long it is.
  while (!stoppt) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard l(m);
    los = true;
    cv.notify_all();
  }
  stopper.join();
  pumpe.join();
  EXPECT_TRUE(fertig_beim_stopp);
  EXPECT_EQ(sys.liefern(1), 0u) << "stopped";

  std::unique_ptr<InputStream> selbst;
  int bloecke = 0;
  auto zweiter = sys.open_input({}, [&](const float*, std::size_t, int, StatusFlags) {
    ++bloecke;
    selbst->close();
  });
  ASSERT_TRUE(zweiter.ok());
  selbst = std::move(zweiter.value);
  ASSERT_TRUE(selbst->start().ok());
  EXPECT_EQ(sys.liefern(3), 1u);
  EXPECT_EQ(bloecke, 1);
  EXPECT_EQ(sys.offene_streams(), 1) << "the first stream, stopped, is still open";
  selbst.reset();
  strom.reset();
  EXPECT_EQ(sys.offene_streams(), 0);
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
