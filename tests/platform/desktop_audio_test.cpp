#include "platform/desktop_audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio_simulated_pc.h"

namespace quorvel::platform {
namespace {

class DesktopAudioTest : public ::testing::Test {
 protected:
  void TearDown() override { setze_pc_ton(nullptr); }
  std::vector<std::size_t> bloecke;
  DesktopBlock zaehlen = [this](std::span<const float> b) { bloecke.push_back(b.size()); };
};

std::string fehler_beim_start(DesktopAudio& a) {
  try {
    a.start();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(DesktopAudioTest, WithoutALoopbackFacilityThereIsNoPcAudio) {
  DesktopAudio a(zaehlen);
  EXPECT_EQ(fehler_beim_start(a), "Desktop-Audio geht nicht auf");
  a.stop();  // harmless
}

TEST_F(DesktopAudioTest, BlocksFlowFromStartUntilStopWithoutTheOwnSound) {
  auto sim = std::make_shared<audio::SimPcTon>();
  sim->block_frames = 320;
  setze_pc_ton(sim);
  sim->liefern();  // nobody listens yet
  DesktopAudio a(zaehlen);
  ASSERT_EQ(fehler_beim_start(a), "");
  EXPECT_EQ(fehler_beim_start(a), "laeuft schon");
  EXPECT_EQ(sim->liefern(3), 3u);
  a.stop();
  EXPECT_EQ(sim->liefern(2), 0u);
  EXPECT_EQ(bloecke, (std::vector<std::size_t>{320, 320, 320}));
  EXPECT_EQ(sim->ohne_eigenen(), std::vector<bool>{true});

  sim->oeffnen_scheitert = "Ausgabe weg";
  DesktopAudio b(zaehlen);
  EXPECT_EQ(fehler_beim_start(b), "Ausgabe weg");
  EXPECT_EQ(sim->offene(), 0);
}

TEST_F(DesktopAudioTest, ACallbackMayEndItsOwnCapture) {
  auto sim = std::make_shared<audio::SimPcTon>();
  setze_pc_ton(sim);
  std::unique_ptr<DesktopAudio> a;
  int gesehen = 0;
  a = std::make_unique<DesktopAudio>([&](std::span<const float>) {
    ++gesehen;
    a->stop();
  });
  a->start();
  EXPECT_EQ(sim->liefern(3), 1u);
  EXPECT_EQ(gesehen, 1);
}

}  // namespace
}  // namespace quorvel::platform
