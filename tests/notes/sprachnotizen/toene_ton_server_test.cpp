// The chime through PortAudio on a real sound server: ALSA's pulse plugin
// carries it to the server's null sink, whose monitor parec records.
#include "notes/sprachnotizen/toene.h"

#include "ci_pflicht.h"
#include "platform/audio_device.h"
#include "test_files.h"
#include "ton_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace quorvel::sprachnotizen::toene {
namespace {

using testing::TonServer;

float lautester(const std::filesystem::path& datei) {
  const std::string roh = testing::read_file(datei);
  float hoechst = 0.0f;
  for (std::size_t i = 0; i + 4 <= roh.size(); i += 4) {
    float v;
    std::memcpy(&v, roh.data() + i, 4);
    hoechst = std::max(hoechst, std::abs(v));
  }
  return hoechst;
}

TEST(NotizToeneTonServer, TheChimeReachesTheChosenOutput) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  std::string fehler;
  auto sys = platform::audio::portaudio_system(&fehler);
  ASSERT_TRUE(sys) << fehler;
  sys->geraete_neu_lesen();
  const std::vector<std::string> namen = ausgabegeraete(*sys);
  if (std::find(namen.begin(), namen.end(), "pulse") == namen.end()) {
    QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse output (ALSA's pulse plugin missing)");
  }
  const auto datei = server->ordner() / "gehoert.raw";
  auto parec = server->programm("/usr/bin/parec", {"-d", std::string(TonServer::SENKE) + ".monitor", "--raw",
                                                   "--format=float32le", "--rate=48000", "--channels=1",
                                                   datei.string()});
  ASSERT_TRUE(parec);
  GeraeteWiedergabe w(sys);
  w.abspielen(ton_an(), TON_ABTASTRATE, std::string("pulse"), 0.5);
  // The recorder lags behind the sink; the chime's peak arrives in time.
  EXPECT_TRUE(testing::ton_bis([&] { return lautester(datei) > 0.25f; })) << lautester(datei);
  EXPECT_LT(lautester(datei), 0.35f);
  parec->kill();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::toene
