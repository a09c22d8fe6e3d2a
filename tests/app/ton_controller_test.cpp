#include <gtest/gtest.h>

#include "audio/ducking/journal.h"
#include "ende_fixture.h"

// The controller's own ducking controller on the simulated desktop's
// playback: a dictation start lowers the music, and every way out of the
// recording brings it back.
namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class TonImController : public testing_ende::EndeFixture {
 protected:
  void SetUp() override {
    EndeFixture::SetUp();
    auto& pb = *desktop->playback();
    pb.add_media({.source = "player", .status = platform::com::PlaybackStatusPlaying, .can_pause = true});
    musik = pb.add_session({.pid = 101, .exe = "C:\\Apps\\player.exe", .state = platform::com::AudioSessionStateActive,
                            .volume = 1.0F, .mute = false, .endpoint = ""});
    starten(std::make_unique<config::Config>(Json{{"ton_modus", "leiser"}, {"ton_absenkung", 20}}));
  }
  bool pegel(float soll) {
    return ::quorvel::testing::warte_bis([&] { return std::abs(desktop->playback()->volume_of(musik) - soll) < 1e-6; });
  }
  void absenken_lassen() {
    auto rec = aufnehmen(testing_ende::ton(0.3));
    c->_aufnahme_bereit_melden(rec);
    ASSERT_TRUE(pegel(0.2F));
  }
  int musik = -1;
};

TEST_F(TonImController, TheEndOfATakeBringsTheMusicBack) {
  absenken_lassen();
  sprechen(1.0);
  c->_finish_recording();
  ende_abwarten();
  EXPECT_TRUE(pegel(1.0F));
}

TEST_F(TonImController, PausingDropsTheTakeAndRestoresAtOnce) {
  absenken_lassen();
  c->_on_pause(true);
  EXPECT_TRUE(pegel(1.0F));
}

TEST_F(TonImController, QuittingRestoresAndRemovesTheJournal) {
  absenken_lassen();
  EXPECT_TRUE(std::filesystem::exists(daempfung::journal_pfad()));
  c->_quit();
  EXPECT_FLOAT_EQ(desktop->playback()->volume_of(musik), 1.0F);
  EXPECT_FALSE(std::filesystem::exists(daempfung::journal_pfad()));
}

TEST_F(TonImController, SavedSettingsSwitchTheDuckingOff) {
  // As a save does: the settings hold the new value, then all of them are
  // applied (a save during the start's engine exchange is applied again
  // from the settings once it is over).
  Json daten;
  {
    auto z = c->config().data();
    (*z)["ton_modus"] = "aus";
    daten = *z;
  }
  c->_apply_settings(daten);
  auto rec = aufnehmen(testing_ende::ton(0.3));
  c->_aufnahme_bereit_melden(rec);
  c->_on_pause(true);
  EXPECT_TRUE(desktop->playback()->calls().empty());
}

}  // namespace
}  // namespace quorvel::start
