// Playback through PortAudio on the real sound server: ALSA's pulse plugin
// carries the default output to the server's null sink.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio_device.h"
#include "ton_server.h"
#include "ci_pflicht.h"

namespace quorvel::platform::audio {
namespace {

using testing::TonServer;

std::vector<platform::pulse::Strom> eigene_stroeme(TonServer& server) {
  std::vector<platform::pulse::Strom> eigene;
  if (const auto alle = server.verbindung()->stroeme()) {
    for (const auto& s : *alle)
      if (static_cast<int>(s.pid) == ::getpid()) eigene.push_back(s);
  }
  return eigene;
}

TEST(WiedergabeTonServer, PlaysInTheBackgroundAndANewPlaybackReplacesTheRunningOne) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  ASSERT_TRUE(sys) << fehler;
  // PortAudio may have started before the server did.
  sys->geraete_neu_lesen();
  bool pulse = false;
  for (int i = 0; i < sys->device_count(); ++i) {
    const auto d = sys->device(i);
    pulse = pulse || (d.ok() && d.value.name == "pulse");
  }
  if (!pulse) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse device (ALSA's pulse plugin missing)");

  // Long enough to be still playing whatever the machine's load.
  std::vector<float> ton(16000 * 60);
  for (std::size_t k = 0; k < ton.size(); ++k)
    ton[k] = 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(k) / 16000.0));

  const auto erste = sys->play(ton, 16000);
  ASSERT_TRUE(erste.ok()) << erste.error_text;
  const auto strom = server->strom_von(::getpid());
  ASSERT_TRUE(strom) << "the playback reaches the server while play has long returned";
  EXPECT_EQ(strom->kanaele, 1);
  EXPECT_FALSE(sys->geraete_neu_lesen()) << "never while a playback runs";

  const auto zweite = sys->play(std::span<const float>(ton).first(16000 * 30), 22050);
  ASSERT_TRUE(zweite.ok()) << zweite.error_text;
  std::vector<platform::pulse::Strom> jetzt;
  EXPECT_TRUE(testing::ton_bis([&] {
    jetzt = eigene_stroeme(*server);
    return jetzt.size() == 1 && jetzt[0].index != strom->index;
  })) << "the first playback ended; streams of this process: " << jetzt.size();

  EXPECT_FALSE(sys->play({}, 16000).ok());
  EXPECT_FALSE(sys->play(ton, std::nan("")).ok());

  // A short sound plays to its end; then it holds neither the library nor
  // a stream on the server.
  ASSERT_TRUE(sys->play(std::span<const float>(ton).first(800), 16000).ok());
  EXPECT_TRUE(testing::ton_bis([&] { return sys->geraete_neu_lesen(); }));
  EXPECT_TRUE(testing::ton_bis([&] { return eigene_stroeme(*server).empty(); }));
}

}  // namespace
}  // namespace quorvel::platform::audio
