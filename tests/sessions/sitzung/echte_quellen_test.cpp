#include "sessions/sitzung/echte_quellen.h"

#include <gtest/gtest.h>

#include "../../dictation/audio/sim_fixture.h"
#include "dictation/audio/eingabegeraet.h"
#include "sessions/audio/sitzung_mikrofon/oeffner.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

TEST(EchteQuellen, TheMicrophoneSourceFeedsItsTrackAt48kHzUntilStopped) {
  audio::testing::SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  const int g = sim.geraet(api, "Headset", 1, 44100.0);
  Spur spur(SPUR_MIKRO, [](std::span<const float>) {});
  auto fabrik = mikro_echt(g, "Headset");
  auto q = fabrik([&spur](std::span<const float> b) { spur.nimm(b, 1); }, sitzung_mikrofon::jetzt_echt());
  q->start();
  EXPECT_EQ(q->laeuft(), std::optional<bool>(true));
  EXPECT_EQ(q->geraet_name(), "Headset");
  sim.sys->liefern(20);  // 20 × 480 frames at 44.1 kHz
  q->stop();
  EXPECT_EQ(q->laeuft(), std::optional<bool>(false));
  // the queued blocks were drained and converted before the end
  EXPECT_GE(spur.gesamt(), 20 * 480 * 48000 / 44100 - 48);
}

TEST(EchteQuellen, AnotherMicrophoneUnderTheIndexIsRefusedAtStart) {
  audio::testing::SimAudio sim;
  const int api = sim.sys->host_api_hinzu("MME");
  const int g = sim.geraet(api, "Webcam");
  Spur spur(SPUR_MIKRO, [](std::span<const float>) {});
  auto q = mikro_echt(g, "Headset")([&spur](std::span<const float> b) { spur.nimm(b, 1); }, 0);
  EXPECT_THROW(q->start(), audio::FalschesGeraet);
  EXPECT_EQ(spur.gesamt(), 0);
}

}  // namespace
}  // namespace quorvel::sitzung
