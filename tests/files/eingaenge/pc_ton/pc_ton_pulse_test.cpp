#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "data_folders.h"
#include "files/eingaenge/pc_ton/pc_ton.h"
#include "platform/audio_simulated_pc.h"
#include "platform/desktop_audio.h"
#include "sessions/audio/desktop_audio/pc_ton.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "ton_server.h"

// The transcription on the real desktop capture of a sound server of the
// tests' own: what a program plays ends up as a sentence and in the WAV.
namespace pt = quorvel::eingaenge::pc_ton;
namespace fs = std::filesystem;

namespace {

class PcTonPulse : public quorvel::testing::DataFolderTest {
 protected:
  void TearDown() override {
    quorvel::platform::setze_pc_ton(nullptr);
    DataFolderTest::TearDown();
  }
};

}  // namespace

TEST_F(PcTonPulse, WhatAProgramPlaysBecomesASentenceAndARecording) {
  std::string warum;
  auto server = quorvel::testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  auto leitung = server->verbindung();
  // The player is a child of this test, so leaving our own sound out would
  // leave it out too: this capture takes the whole output.
  std::vector<bool> ohne_eigenen;
  quorvel::platform::setze_pc_ton(quorvel::desktop_audio::pc_ton([leitung, &ohne_eigenen](bool ohne) {
    ohne_eigenen.push_back(ohne);
    return std::make_shared<quorvel::desktop_audio_daza::PulsQuelle>(false, std::nullopt, leitung);
  }));

  std::mutex m;
  std::condition_variable cv;
  double lautest = 0.0;
  std::size_t gehoert = 0;
  pt::Optionen o;
  o.zwischen_ordner = work() / "roh";
  o.freier_platz = [](const fs::path&) { return std::int64_t{1} << 40; };
  o.bei_pegel = [&](double p) {
    std::lock_guard l(m);
    lautest = std::max(lautest, p);
    cv.notify_all();
  };
  pt::PcTonMitschrift p(
      [&](const std::vector<float>& ton) -> pt::Ergebnis {
        std::lock_guard l(m);
        gehoert += ton.size();
        return std::string("Ein Ton.");
      },
      o);
  p.start();
  auto kind = server->ton("pfeife", 440.0, 30.0);
  ASSERT_TRUE(kind);
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return lautest > 0.3; }));
  }
  p.stop();
  ASSERT_TRUE(p.warte(60.0));
  EXPECT_EQ(p.zustand(), "fertig");
  EXPECT_EQ(ohne_eigenen, std::vector<bool>{true});
  EXPECT_NE(p.text().find("Ein Ton."), std::string::npos);
  EXPECT_GT(gehoert, 0u);
  const auto g = p.speichern(work() / "ablage");
  std::ifstream in(g.wav, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  bool laut = false;
  for (std::size_t i = 44; i + 1 < wav.size() && !laut; i += 2) {
    const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                             (static_cast<unsigned char>(wav[i + 1]) << 8));
    laut = std::abs(s) > 3000;
  }
  EXPECT_TRUE(laut);
}

// A playback output that is slow to come up gets the patient wait, not the
// capture's shorter default; a capture that cannot open is the run's error.
TEST_F(PcTonPulse, TheDefaultSourceGivesTheOutputItsLongerWait) {
  auto sim = std::make_shared<quorvel::platform::audio::SimPcTon>();
  quorvel::platform::setze_pc_ton(sim);
  auto quelle = pt::standard_tonquelle([](const float*, std::size_t) {});
  quelle->start();
  quelle->stop();
  EXPECT_EQ(sim->wartezeiten(), std::vector<double>{pt::START_WARTE_S});
  sim->oeffnen_scheitert = "Ausgabe weg";
  auto zweite = pt::standard_tonquelle([](const float*, std::size_t) {});
  EXPECT_THROW(zweite->start(), std::runtime_error);
}
