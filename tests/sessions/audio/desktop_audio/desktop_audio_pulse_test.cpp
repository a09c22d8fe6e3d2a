#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

#include "sessions/audio/desktop_audio/desktop_audio.h"
#include "sessions/audio/desktop_audio_daza/pulse_quelle.h"
#include "ton_server.h"

// The desktop track against a real sound server of the tests' own.
namespace quorvel::desktop_audio {
namespace {

using Uhr = std::chrono::steady_clock;

// Collects the track; the test waits on what arrived, never on time.
struct Spur {
  std::mutex m;
  std::condition_variable cv;
  std::vector<float> links;
  void nimm(std::span<const float> b) {
    std::lock_guard l(m);
    for (std::size_t i = 0; i < b.size(); i += 2) links.push_back(b[i]);
    cv.notify_all();
  }
  template <class Bedingung>
  bool warte(Bedingung b) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return b(links); });
  }
};

// How strongly `hz` stands in x[a, b) (amplitude of its Fourier component).
double anteil(const std::vector<float>& x, std::size_t a, std::size_t b, double hz) {
  double re = 0, im = 0;
  for (std::size_t i = a; i < b; ++i) {
    const double w = 2 * std::numbers::pi * hz * static_cast<double>(i) / 48000;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(b - a);
}

bool laut(const std::vector<float>& x, std::size_t ab) {
  if (x.size() < ab + 4800) return false;
  double s = 0;
  for (std::size_t i = x.size() - 4800; i < x.size(); ++i) s += std::abs(x[i]);
  return s / 4800 > 0.05;
}

TEST(DesktopAudioPulse, AToneAProgramPlaysIsInTheTrackAtTheRightLength) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  Spur spur;
  Optionen o;
  o.rate = 48000;
  o.stereo = true;
  o.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(false, std::nullopt, server->verbindung());
  DesktopAudio da([&](std::span<const float> b) { spur.nimm(b); }, o);
  const auto vorher = Uhr::now();
  da.start(60.0);
  const auto gestartet = Uhr::now();
  ASSERT_TRUE(da.format());
  EXPECT_EQ(da.format()->kanaele, 2);
  auto kind = server->ton("pfeife", 440.0, 30.0);
  ASSERT_TRUE(kind);
  std::size_t ton_ab = 0;
  ASSERT_TRUE(spur.warte([&](const std::vector<float>& x) {
    if (!ton_ab && laut(x, 0)) ton_ab = x.size();
    return ton_ab && x.size() > ton_ab + 48000;
  }));
  const auto halt = Uhr::now();
  da.stop();
  const auto danach = Uhr::now();
  EXPECT_FALSE(da.laeuft());
  std::lock_guard l(spur.m);
  const auto& x = spur.links;
  EXPECT_GT(anteil(x, ton_ab, ton_ab + 24000, 440.0), 0.2);
  EXPECT_LT(anteil(x, ton_ab, ton_ab + 24000, 1000.0), 0.02);
  // From the start to the stop, never shorter; ahead by a sound card's drift at most.
  const auto sek = [](auto d) { return std::chrono::duration<double>(d).count(); };
  EXPECT_GE(static_cast<double>(x.size()), sek(halt - gestartet) * 48000);
  EXPECT_LE(static_cast<double>(x.size()), (sek(danach - vorher) + 0.2) * 48000);
}

TEST(DesktopAudioPulse, AnUnloadedSinkGivesSilenceAndAReopening) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  Spur spur;
  Optionen o;
  o.rate = 48000;
  o.stereo = true;
  o.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(false, std::nullopt, server->verbindung());
  DesktopAudio da([&](std::span<const float> b) { spur.nimm(b); }, o);
  da.start(60.0);
  const auto gestartet = Uhr::now();
  ASSERT_TRUE(server->senke_entladen());
  ASSERT_TRUE(testing::ton_bis([&] { return da.zahlen().fehlversuche >= 2; }));
  ASSERT_TRUE(server->senke_laden());
  ASSERT_TRUE(testing::ton_bis([&] { return da.zahlen().geraetewechsel >= 1; }));
  auto kind = server->ton("wieder", 440.0, 30.0);
  ASSERT_TRUE(spur.warte([&](const std::vector<float>& x) { return laut(x, 0); }));
  const auto halt = Uhr::now();
  da.stop();
  std::lock_guard l(spur.m);
  // the time without an output stands in the track as silence
  EXPECT_GE(static_cast<double>(spur.links.size()), std::chrono::duration<double>(halt - gestartet).count() * 48000);
}

// The connection learns of a new default sink from the server's notice, and
// the track moves to it.
TEST(DesktopAudioPulse, ANewDefaultSinkIsAnnouncedAndFollowed) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  const auto v = server->verbindung();
  ASSERT_EQ(v->gemeldete_senke().value_or(""), testing::TonServer::SENKE);
  Spur spur;
  Optionen o;
  o.rate = 48000;
  o.stereo = true;
  o.quelle = std::make_shared<desktop_audio_daza::PulsQuelle>(false, std::nullopt, v);
  DesktopAudio da([&](std::span<const float> b) { spur.nimm(b); }, o);
  da.start(60.0);
  const auto vorher = v->senken_wechsel();
  auto laden = server->programm("/usr/bin/pactl", {"load-module", "module-null-sink", "sink_name=zweites"});
  ASSERT_TRUE(laden && laden->wait(std::chrono::seconds(30)) && laden->exit_code().value_or(-1) == 0);
  auto setzen = server->programm("/usr/bin/pactl", {"set-default-sink", "zweites"});
  ASSERT_TRUE(setzen && setzen->wait(std::chrono::seconds(30)) && setzen->exit_code().value_or(-1) == 0);
  // Nothing here asks the server: only its notice can move these.
  EXPECT_TRUE(testing::ton_bis([&] { return v->gemeldete_senke().value_or("") == "zweites"; }));
  EXPECT_GT(v->senken_wechsel(), vorher);
  EXPECT_TRUE(testing::ton_bis([&] { return da.zahlen().geraetewechsel >= 1; }));
  da.stop();
}

}  // namespace
}  // namespace quorvel::desktop_audio

#include "sessions/audio/desktop_audio/pc_ton.h"

namespace quorvel::desktop_audio {
namespace {

// The platform's PC-sound seam with the real track behind it: 16 kHz mono.
TEST(DesktopAudioPulse, ThePlatformSeamDeliversSixteenKilohertzMono) {
  std::string warum;
  auto server = testing::TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  auto v = server->verbindung();
  platform::setze_pc_ton(pc_ton([v](bool ohne) {
    return std::make_shared<desktop_audio_daza::PulsQuelle>(ohne, std::nullopt, v);
  }));
  std::mutex m;
  std::condition_variable cv;
  std::vector<float> spur;
  platform::DesktopAudio da(
      [&](std::span<const float> b) {
        std::lock_guard l(m);
        spur.insert(spur.end(), b.begin(), b.end());
        cv.notify_all();
      },
      false);
  da.start();
  auto kind = server->ton("seam", 440.0, 30.0);
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] {
      if (spur.size() < 16000) return false;
      double s = 0;
      for (std::size_t i = spur.size() - 1600; i < spur.size(); ++i) s += std::abs(spur[i]);
      return s / 1600 > 0.05;
    }));
  }
  da.stop();
  platform::setze_pc_ton(nullptr);
  std::lock_guard l(m);
  // 440 Hz at 16 kHz: the strongest of a few candidates
  auto teil = [&](double hz) {
    double re = 0, im = 0;
    const std::size_t a = spur.size() - 1600;
    for (std::size_t i = a; i < spur.size(); ++i) {
      re += spur[i] * std::cos(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000);
      im += spur[i] * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000);
    }
    return std::hypot(re, im);
  };
  EXPECT_GT(teil(440), 5 * teil(1000));
}

}  // namespace
}  // namespace quorvel::desktop_audio
