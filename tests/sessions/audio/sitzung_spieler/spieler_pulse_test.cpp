#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

#include "data_folders.h"
#include "sessions/audio/desktop_audio/desktop_audio.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "sessions/audio/sitzung_spieler/spieler.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "test_files.h"
#include "ton_server.h"

// The player through PortAudio's ALSA device, which reaches the tests' own
// sound server through the ALSA pulse plugin; what it plays is heard on the
// sink's monitor.
namespace quorvel::sitzung_spieler {
namespace {

class SpielerPulse : public quorvel::testing::DataFolderTest {};

TEST_F(SpielerPulse, APlayedSessionIsHeardOnTheOutput) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  std::filesystem::create_directories(work());
  std::vector<float> ton(2 * 48000 * 20);
  for (std::size_t f = 0; f < ton.size() / 2; ++f) {
    ton[2 * f] = ton[2 * f + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(f) / 48000));
  }
  const auto pfad = work() / "sitzung.wav";
  quorvel::testing::write_file(pfad, sitzung_ton::wav_kopf(2, 48000, ton.size() / 2, 24) + sitzung_ton::als_pcm24(ton));

  std::mutex m;
  std::condition_variable cv;
  std::vector<float> gehoert;
  desktop_audio::Optionen o;
  o.rate = 48000;
  o.stereo = true;
  o.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(false, std::nullopt, server->verbindung());
  desktop_audio::DesktopAudio ohr(
      [&](std::span<const float> b) {
        std::lock_guard l(m);
        for (std::size_t i = 0; i < b.size(); i += 2) gehoert.push_back(b[i]);
        cv.notify_all();
      },
      o);
  ohr.start(60.0);
  Spieler s(pfad, {{}, ausgabe_echt(), true, {}});
  try {
    s.start();
  } catch (const std::exception& e) {
    ohr.stop();
    // Without the ALSA pulse plugin PortAudio has no way to this server.
    if (testing::ton_server_required()) FAIL() << e.what();
    GTEST_SKIP() << "no output to the sound server: " << e.what();
  }
  auto anteil = [&](double hz) {
    double re = 0, im = 0;
    for (std::size_t i = gehoert.size() - 4800; i < gehoert.size(); ++i) {
      re += gehoert[i] * std::cos(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000);
      im += gehoert[i] * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000);
    }
    return 2 * std::hypot(re, im) / 4800;
  };
  {
    std::unique_lock l(m);
    EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return gehoert.size() > 4800 && anteil(440) > 0.2; }));
  }
  EXPECT_GT(s.anteil(), 0.0);
  s.stop();
  ohr.stop();
}

}  // namespace
}  // namespace quorvel::sitzung_spieler
