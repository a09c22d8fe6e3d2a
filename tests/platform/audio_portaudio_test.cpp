#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include <unistd.h>

#include <cstdio>

#include "platform/audio_device.h"
#include "ton_server.h"
#include "ci_pflicht.h"

namespace quorvel::platform::audio {
namespace {

// The machine's default input; without one, the test's own sound server
// with a sine source stands in, reached through ALSA's pulse plugin.
TEST(PortAudioTest, RecordsFromTheDefaultInputOrTheSoundServersSource) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  int device = sys->default_input();
  std::unique_ptr<testing::TonServer> server;
  if (device < 0) {
    std::string warum;
    server = testing::TonServer::start(warum);
    QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
    ASSERT_TRUE(server->sinus_als_eingang());
    // PortAudio started before the server did.
    ASSERT_TRUE(sys->geraete_neu_lesen());
    for (int i = 0; i < sys->device_count(); ++i) {
      const auto d = sys->device(i);
      if (d.ok() && d.value.name == "pulse" && d.value.max_input_channels > 0) device = i;
    }
    if (device < 0) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse device (ALSA's pulse plugin missing)");
  }
  auto info = sys->device(device);
  ASSERT_TRUE(info.ok());
  std::atomic<std::size_t> frames{0};
  auto opened = sys->open_input({device, info.value.default_sample_rate, 1},
                                [&frames](const float*, std::size_t n, int, StatusFlags) {
                                  frames += n;
                                });
  if (!opened.ok()) QUORVEL_SKIP_OR_FAIL_IN_CI("input device cannot be opened: " << opened.error_text);
  auto& stream = opened.value;
  ASSERT_TRUE(stream->start().ok());
  // A real device needs real time; this waits for the first blocks only.
  EXPECT_TRUE(testing::ton_bis([&] { return frames.load() > 0; }));
  EXPECT_FALSE(sys->geraete_neu_lesen()) << "never while a stream is open";
  EXPECT_GT(stream->actual_sample_rate(), 0.0);
  stream->stop();
  stream->close();
  EXPECT_TRUE(sys->geraete_neu_lesen());
  EXPECT_GT(frames.load(), 0u);
  if (server) {
    // The process keeps one PortAudio: it must not go on listing the
    // devices of a server that is gone.
    server.reset();
    EXPECT_TRUE(sys->geraete_neu_lesen());
  }
}

TEST(PortAudioTest, StartsAfreshForANewDeviceScanWhileNoStreamIsOpen) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  const int vorher = sys->device_count();
  EXPECT_TRUE(sys->geraete_neu_lesen());
  EXPECT_EQ(sys->device_count(), vorher) << "the same machine lists the same devices";
}

// A new search tears PortAudio's tables down and builds them again; a
// listing on another thread meanwhile sees the whole table as it was before
// or after, never an empty or a freed one.
TEST(PortAudioTest, ListingsWhileTheDevicesAreSearchedAgainSeeTheWholeTable) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  // Without a sound card the test's own sound server gives ALSA's plugins
  // devices to list.
  std::unique_ptr<testing::TonServer> server;
  if (sys->device_count() == 0) {
    std::string warum;
    server = testing::TonServer::start(warum);
    QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
    ASSERT_TRUE(server->sinus_als_eingang());
    ASSERT_TRUE(sys->geraete_neu_lesen());
  }
  std::vector<std::string> namen;
  for (int i = 0, n = sys->device_count(); i < n; ++i) namen.push_back(sys->device(i).value.name);
  if (namen.empty()) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no device");
  const int apis = static_cast<int>(sys->host_apis().size());
  std::atomic<bool> ende{false};
  std::atomic<int> lesungen{0};
  std::vector<std::string> falsch;
  std::thread leser([&] {
    while (!ende.load()) {
      const int n = sys->device_count();
      if (n != static_cast<int>(namen.size())) falsch.push_back(std::to_string(n) + " devices");
      for (int i = 0; i < n && i < static_cast<int>(namen.size()); ++i) {
        const auto d = sys->device(i);
        if (!d.ok() || d.value.name != namen[static_cast<std::size_t>(i)]) falsch.push_back("device " + std::to_string(i));
      }
      if (static_cast<int>(sys->host_apis().size()) != apis) falsch.push_back("host APIs");
      ++lesungen;
      std::this_thread::yield();
    }
  });
  while (lesungen.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(sys->geraete_neu_lesen());
  ende = true;
  leser.join();
  EXPECT_GT(lesungen.load(), 0);
  EXPECT_EQ(falsch, std::vector<std::string>{});
  if (server) {
    // The process keeps one PortAudio: it must not go on listing the
    // devices of a server that is gone.
    server.reset();
    EXPECT_TRUE(sys->geraete_neu_lesen());
  }
}

// ALSA and the JACK plugin print their failed probes (no card, no JACK
// server) straight to the process's stderr, below any stream of ours; the
// scan, first or repeated, leaves the terminal to the program.
TEST(PortAudioTest, TheDeviceScanPrintsNothingToTheTerminal) {
  std::FILE* fang = std::tmpfile();
  ASSERT_NE(fang, nullptr);
  std::fflush(stderr);
  const int alt = ::dup(STDERR_FILENO);
  ASSERT_GE(alt, 0);
  ::dup2(::fileno(fang), STDERR_FILENO);
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  const bool neu_gelesen = sys && sys->geraete_neu_lesen();
  std::fflush(stderr);
  ::dup2(alt, STDERR_FILENO);
  ::close(alt);
  if (!sys) GTEST_SKIP() << "PortAudio not available: " << fehler;
  EXPECT_TRUE(neu_gelesen);
  std::string gedruckt;
  std::rewind(fang);
  for (int c; (c = std::fgetc(fang)) != EOF;) gedruckt.push_back(static_cast<char>(c));
  std::fclose(fang);
  EXPECT_EQ(gedruckt, "");
}

// The modules of ALSA's plugins mapped into this process, by file.
std::vector<std::string> alsa_module() {
  std::vector<std::string> gefunden;
  std::ifstream karte("/proc/self/maps");
  for (std::string zeile; std::getline(karte, zeile);) {
    const auto pfad = zeile.find('/');
    if (pfad == std::string::npos || zeile.find("libasound_module_", pfad) == std::string::npos) continue;
    if (std::find(gefunden.begin(), gefunden.end(), zeile.substr(pfad)) == gefunden.end()) {
      gefunden.push_back(zeile.substr(pfad));
    }
  }
  return gefunden;
}

// The scan opens every device ALSA's configuration names, loading the
// plugins behind them (the AC-3 one brings libavcodec and thirty libraries
// more); none of them may stay for the rest of the run. (That a device
// still opens after a scan is the recording test's.)
TEST(PortAudioTest, NoPluginOfTheDeviceScanStaysLoaded) {
  std::string fehler;
  auto sys = portaudio_system(&fehler);
  if (!sys) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio not available: " << fehler);
  EXPECT_EQ(alsa_module(), std::vector<std::string>{}) << "after the first scan";
  ASSERT_TRUE(sys->geraete_neu_lesen());
  EXPECT_EQ(alsa_module(), std::vector<std::string>{}) << "after a new scan";
}

}  // namespace
}  // namespace quorvel::platform::audio
