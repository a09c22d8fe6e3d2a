// The microphone stream through PortAudio on a real sound server: ALSA's
// pulse plugin brings the server's default source (a sine) to our stream.
#include "notes/sprachnotizen/mikrofon/quelle.h"

#include "ci_pflicht.h"
#include "platform/audio_device.h"
#include "ton_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace quorvel::sprachnotizen::mikrofon {
namespace {

using testing::TonServer;

TEST(NotizMikrofonQuelleTonServer, RecordsTwentyMillisecondBlocksAtSixteenKilohertz) {
  std::string warum;
  auto server = TonServer::start(warum);
  QUORVEL_SKIP_WITHOUT_TON_SERVER(server, warum);
  if (!server->sinus_als_eingang()) QUORVEL_SKIP_OR_FAIL_IN_CI("the sound server refused a sine source");
  std::string fehler;
  auto sys = platform::audio::portaudio_system(&fehler);
  ASSERT_TRUE(sys) << fehler;
  sys->geraete_neu_lesen();
  const auto pulse = geraete_index(*sys, std::string("pulse"));
  if (!pulse) QUORVEL_SKIP_OR_FAIL_IN_CI("PortAudio lists no pulse input (ALSA's pulse plugin missing)");

  MikrofonQuelle q(sys, *pulse);
  std::mutex m;
  std::vector<std::size_t> groessen;
  std::atomic<float> lautest{0.0f};
  q.starten(
      [&](hoeren::Audio a) {
        float h = 0.0f;
        for (float v : a) h = std::max(h, std::abs(v));
        if (h > lautest.load()) lautest = h;
        std::lock_guard l(m);
        groessen.push_back(a.size());
      },
      {});
  EXPECT_EQ(q.name(), "pulse");
  EXPECT_TRUE(testing::ton_bis([&] { return lautest.load() > 0.05f; })) << lautest.load();
  q.stoppen();
  EXPECT_FALSE(q.offen());
  std::lock_guard l(m);
  ASSERT_FALSE(groessen.empty());
  EXPECT_EQ(groessen.front(), 320u);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::mikrofon
