#include <gtest/gtest.h>

#include <QWidget>

#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "beenden_fixture.h"
#include "dictation/audio/audio_recorder.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class FensterPause : public testing_beenden::BeendenFixture {
 protected:
  void SetUp() override {
    BeendenFixture::SetUp();
    b.aufnahme.start_recording = [this](controller::Controller&) { ++starts; };
  }
  void TearDown() override {
    if (c) c->window()->hide();
    BeendenFixture::TearDown();
  }
  void mit_welcome(bool sichtbar) {
    welcome()->setVisible(sichtbar);
  }
  int starts = 0;
};

TEST_F(FensterPause, TheWelcomeStageIsOpenUntilTheUserReachesTheMainWindow) {
  struct Fall {
    const char* was;
    bool welcome_sichtbar, freigegeben, onboarding, anmeldung, offen;
  };
  const Fall faelle[] = {
      {"a visible welcome window counts also after the release", true, true, false, false, true},
      {"the sign-in gate before the release", false, false, false, true, true},
      {"the sign-in gate after the release", false, true, false, true, false},
      {"the onboarding before the release", false, false, true, false, true},
      {"nothing open before the release", false, false, false, false, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    starten();
    mit_welcome(f.welcome_sichtbar);
    fenster::Hauptbruecke* bruecke = c->window()->backend();
    bruecke->set_onboarding_visible(f.onboarding);
    bruecke->set_login_gate_active(f.anmeldung);
    if (f.freigegeben) c->mark_ui_ready();
    EXPECT_EQ(c->_willkommen_offen(), f.offen);
    welcome()->hide();
    c.reset();
  }
}

TEST_F(FensterPause, ShowingLeadsToTheWelcomeWindowWhileItIsOpenElseToTheMainWindow) {
  starten();
  mit_welcome(true);
  welcome()->hide();
  c->window()->backend()->set_onboarding_visible(true);
  c->show_window();
  EXPECT_TRUE(welcome()->isVisible());
  EXPECT_FALSE(c->window()->isVisible());
  EXPECT_FALSE(c->ui_ready());

  welcome()->hide();
  c->window()->backend()->set_onboarding_visible(false);
  c->show_window();
  EXPECT_TRUE(c->window()->isVisible());
  EXPECT_TRUE(c->ui_ready());
  EXPECT_FALSE(welcome()->isVisible());
}

// The set-up hint asked the user to try a dictation; once the trial runs,
// it has done its job. Ending the trial leaves it cleared.
TEST_F(FensterPause, TheTrialClearsTheWelcomeWindowsSetUpHint) {
  starten();
  mit_welcome(true);
  ASSERT_TRUE(c->window()->show_setup_hint("Erst einrichten"));
  fenster::Hauptbruecke* bruecke = c->window()->backend();
  Q_EMIT bruecke->onbTestActiveChanged(false);
  EXPECT_EQ(welcome()->property("setupHint").toString(), "Erst einrichten");
  Q_EMIT bruecke->onbTestActiveChanged(true);
  EXPECT_EQ(welcome()->property("setupHint").toString(), "");
  welcome()->hide();
}

TEST_F(FensterPause, ClosingTheWelcomeWindowGoesToTheTrayOrEndsWithoutOne) {
  for (bool tray_sichtbar : {true, false}) {
    SCOPED_TRACE(tray_sichtbar);
    protokoll.clear();
    starten();
    mit_welcome(true);
    c->tray().tray->setVisible(tray_sichtbar);
    Q_EMIT c->window()->backend()->welcomeCloseRequested();
    // Not inside the window's own handler: the next pass of the loop.
    EXPECT_FALSE(c->beenden_laeuft());
    vor(1);
    EXPECT_EQ(c->beenden_laeuft(), !tray_sichtbar);
    EXPECT_FALSE(welcome()->isVisible());
    EXPECT_EQ(zahl("beenden"), tray_sichtbar ? 0u : 1u);
    c.reset();
  }
}

// Closing the set-up leads into the program: the main window takes its
// place, with or without a tray icon, and nothing ends.
TEST_F(FensterPause, ClosingTheSetUpShowsTheMainWindowAndEndsNothing) {
  for (bool tray_sichtbar : {true, false}) {
    SCOPED_TRACE(tray_sichtbar);
    protokoll.clear();
    starten();
    mit_welcome(true);
    c->tray().tray->setVisible(tray_sichtbar);
    fenster::Hauptbruecke* bruecke = c->window()->backend();
    bruecke->show_onboarding();
    ASSERT_TRUE(bruecke->_get_onb_visible());
    Q_EMIT bruecke->welcomeCloseRequested();
    vor(1);
    EXPECT_FALSE(c->beenden_laeuft());
    EXPECT_EQ(zahl("beenden"), 0u);
    EXPECT_FALSE(welcome()->isVisible());
    EXPECT_TRUE(c->window()->isVisible()) << "the main window stands in its place";
    EXPECT_FALSE(bruecke->_get_onb_visible()) << "and shows no set-up over it";
    EXPECT_TRUE(c->ui_ready());
    c.reset();
  }
}

TEST_F(FensterPause, AForcedPauseCannotBeLiftedFromTheTray) {
  verdrahtung::nachbarn::alle().update.sperrfenster = [](const std::string&, const std::string&, config::Einstellungen*,
                                            update::Aktualisierer*, const std::function<void()>&) { return false; };
  starten();
  c->mark_ui_ready();
  c->_on_shattered(Json::object());
  ASSERT_TRUE(c->paused());
  Q_EMIT c->tray().toggle_pause(false);
  EXPECT_FALSE(c->nutzer_pause());
  EXPECT_TRUE(c->paused());
  c->on_toggle();
  EXPECT_EQ(starts, 0);
}

TEST_F(FensterPause, PausingWithoutARecordingOnlyChangesTheFlags) {
  starten();
  c->mark_ui_ready();
  std::vector<std::string> zustaende;
  QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                   [&](const QString& z) { zustaende.push_back(z.toStdString()); });
  c->lage().discord_pending = true;
  c->_on_pause(true);
  EXPECT_TRUE(c->nutzer_pause());
  EXPECT_TRUE(c->paused());
  EXPECT_TRUE(c->lage().discord_cancelled);
  EXPECT_TRUE(zustaende.empty());
  c->lage().discord_pending = false;
  // A paused program starts no dictation from its shortcuts.
  c->on_toggle();
  EXPECT_EQ(starts, 0);
  c->_on_pause(false);
  EXPECT_FALSE(c->paused());
  c->on_toggle();
  EXPECT_EQ(starts, 1);
}

TEST_F(FensterPause, PausingDuringARecordingDiscardsItAndShowsIdle) {
  starten();
  std::vector<std::string> zustaende;
  std::vector<int> woerter;
  QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                   [&](const QString& z) { zustaende.push_back(z.toStdString()); });
  QObject::connect(c.get(), &controller::Controller::sig_lauf_woerter, c.get(), [&](int w, double) { woerter.push_back(w); });
  c->set_recorder(std::make_shared<audio::AudioRecorder>());
  c->takt("_preview_timer")->start();
  c->takt("_zielrahmen_timer")->start();
  c->_on_pause(true);
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_FALSE(c->takt("_preview_timer")->aktiv());
  EXPECT_FALSE(c->takt("_zielrahmen_timer")->aktiv());
  EXPECT_EQ(zustaende, std::vector<std::string>{"idle"});
  EXPECT_EQ(woerter, std::vector<int>{0});
  // Nothing of it is recognised.
  EXPECT_FALSE(c->busy());
}

TEST_F(FensterPause, PausingARecordingWithDiscordsKeyHeldLetsTheKeyGo) {
  auto schutz = std::make_shared<testing_beenden::TasteSchutz>();
  discord_scharf(schutz);
  std::vector<std::string> zustaende;
  QObject::connect(c.get(), &controller::Controller::sig_state, c.get(),
                   [&](const QString& z) { zustaende.push_back(z.toStdString()); });
  Q_EMIT c->tray().toggle_pause(true);
  EXPECT_FALSE(c->discord_armed());
  EXPECT_FALSE(schutz->held());
  EXPECT_EQ(c->recorder(), nullptr);
  EXPECT_EQ(zustaende, std::vector<std::string>{"idle"});
}

}  // namespace
}  // namespace quorvel::start
