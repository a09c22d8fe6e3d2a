#include "app/fenster/sound_player.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSoundEffect>

#include <chrono>

#include <fstream>

#include "neben_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

const std::filesystem::path TOENE = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "sounds";

class SoundPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::quorvel::testing::widget_app(); }
};

// A sound effect loads its file on Qt's sample thread; a test that ends
// while a load still runs leaves that thread busy into the program's exit.
// Waits on the event loop (not on a time budget) until the load is over.
void bis_geladen(QSoundEffect& effekt) {
  QDeadlineTimer frist(std::chrono::minutes(2));
  while ((effekt.status() == QSoundEffect::Loading || effekt.status() == QSoundEffect::Null) &&
         !frist.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

TEST_F(SoundPlayerTest, ConfigureFallsBackToPopAndClampsTheVolume) {
  fenster::SoundPlayer p(TOENE);
  EXPECT_EQ(p.theme(), "pop");
  EXPECT_DOUBLE_EQ(p.volume(), 0.7);
  const std::tuple<std::string, Json, std::string, double> faelle[] = {
      {"gibtsnicht", 150, "pop", 1.0},
      {"knock", -20, "knock", 0.0},
      {"dewdrop", "laut", "dewdrop", 0.7},
      {"bubble", "55", "bubble", 0.55},
      {"twochime", nullptr, "twochime", 0.7},
  };
  for (const auto& [theme, volume, erwartet_theme, erwartet_volume] : faelle) {
    p.configure(theme, volume);
    EXPECT_EQ(p.theme(), erwartet_theme) << theme;
    EXPECT_DOUBLE_EQ(p.volume(), erwartet_volume) << volume.dump();
  }
}

TEST_F(SoundPlayerTest, OneEffectPerFileTakesTheVolumeOfEachPlay) {
  // A sound effect reports its output's volume once that output exists
  // (without an audio device: 1.0), so the volume handed over is read from
  // the player.
  fenster::SoundPlayer p(TOENE);
  p.configure("knock", 50);
  p.play(0);
  QSoundEffect& effekt = p._effect("knock-start.wav");
  EXPECT_EQ(p.lautstaerke("knock-start.wav"), std::optional<double>(0.5));
  EXPECT_EQ(effekt.source().toLocalFile().toStdString(), (TOENE / "knock-start.wav").string());
  p.configure("knock", 20);
  p.play(0);
  EXPECT_EQ(&p._effect("knock-start.wav"), &effekt);
  EXPECT_EQ(p.lautstaerke("knock-start.wav"), std::optional<double>(0.2));
  EXPECT_EQ(p.gespielt("knock-start.wav"), 2);
  EXPECT_EQ(p.lautstaerke(fenster::SoundPlayer::FEHLER_DATEI), std::nullopt);
  p.play_fehler();
  EXPECT_EQ(p.lautstaerke(fenster::SoundPlayer::FEHLER_DATEI), std::optional<double>(0.2));
  bis_geladen(effekt);
  bis_geladen(p._effect(fenster::SoundPlayer::FEHLER_DATEI));
}

TEST_F(SoundPlayerTest, NoToneIsNoFailure) {
  fenster::SoundPlayer ohne(std::filesystem::temp_directory_path() / "keine-toene-hier");
  EXPECT_NO_THROW(ohne.play(0));
  EXPECT_NO_THROW(ohne.play(2));
  EXPECT_NO_THROW(ohne.play(-1));
  EXPECT_NO_THROW(ohne.play_fehler());
}

TEST(Toene, EveryThemeAndTheErrorToneShipAsWaveFiles) {
  std::vector<std::string> dateien{fenster::SoundPlayer::FEHLER_DATEI};
  for (const auto& [theme, paar] : fenster::SOUND_FILES) {
    for (auto datei : paar) dateien.emplace_back(datei);
  }
  ASSERT_EQ(dateien.size(), 17u);
  for (const auto& datei : dateien) {
    std::ifstream f(TOENE / datei, std::ios::binary);
    std::string kopf(12, '\0');
    ASSERT_TRUE(f.read(kopf.data(), 12)) << datei;
    EXPECT_EQ(kopf.substr(0, 4), "RIFF") << datei;
    EXPECT_EQ(kopf.substr(8, 4), "WAVE") << datei;
  }
}

class ControllerToeneTest : public testing_neben::NebenFixture {};

TEST_F(ControllerToeneTest, TheSettingsChooseTheToneAndBeepOffSilencesIt) {
  auto cfg = std::make_unique<config::Config>();
  cfg->set("sound_theme", "softping");
  cfg->set("sound_volume", 30);
  starten(std::move(cfg));
  EXPECT_EQ(c->sound().theme(), "softping");
  c->play(1);
  EXPECT_EQ(c->sound().gespielt("softping-end.wav"), 1);
  EXPECT_DOUBLE_EQ(c->sound().volume(), 0.3);
  c->config().set("beep", false);
  c->config().set("sound_volume", 80);
  c->_sound_konfigurieren();
  c->play(1);
  c->play_fehler();
  EXPECT_EQ(c->sound().gespielt("softping-end.wav"), 1) << "not played";
  EXPECT_EQ(c->sound().gespielt(fenster::SoundPlayer::FEHLER_DATEI), 0) << "never played";
}

}  // namespace
}  // namespace quorvel::start
