#include "app/controller/controller.h"

#include <gtest/gtest.h>

#include "app/fenster/hauptbruecke.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "app/start/start_log.h"
#include "app_test_support.h"
#include "core/erststart.h"
#include "platform/backend.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/sim/desktop.h"

namespace quorvel::start {
namespace {

class ControllerTest : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    controller = std::make_unique<controller::Controller>(testing::widget_app(), std::make_unique<config::Config>());
  }
  void TearDown() override {
    controller.reset();
    StartTest::TearDown();
  }
  std::unique_ptr<controller::Controller> controller;
};

TEST_F(ControllerTest, AShowRequestFromAnotherThreadIsHandledOnTheInterfaceThread) {
  EXPECT_EQ(controller::Controller::laufend(), controller.get());
  std::thread([this] {
    controller->sig_show_request();
    controller->sig_extern("show");
    controller->sig_extern("toggle");
  }).join();
  EXPECT_EQ(controller->gezeigt(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(controller->gezeigt(), 2);
  EXPECT_TRUE(controller->window()->isVisible());
  controller->window()->hide();
  std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  EXPECT_EQ(testing::vorkommen(log, "[----] extern: show\n"), 1u) << log;
  EXPECT_EQ(testing::vorkommen(log, "[----] extern: toggle\n"), 1u) << log;
}

TEST_F(ControllerTest, WithoutAnInputFacilityItRunsWithoutGlobalShortcuts) {
  std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  EXPECT_EQ(testing::vorkommen(log, "hotkeys: keine Eingabe-Schnittstelle"), 1u) << log;
}

class ControllerHotkeysTest : public testing::StartTest {
 protected:
  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

// Before the interface is ready a press is refused with its reason and the
// release finds nothing to finish.
TEST_F(ControllerHotkeysTest, TheListenerFollowsTheSettingsAndItsSignalsReachTheEntryPoints) {
  auto cfg = std::make_unique<config::Config>();
  cfg->set("ptt_key", "ctrl+f9");
  controller::Controller controller(testing::widget_app(), std::move(cfg));
  EXPECT_EQ(controller.hotkeys()->ptt(), (hotkeys::Tastensatz{"ctrl", "f9"}));
  desk->user_key(platform::VK_LCONTROL, true);
  desk->user_key(0x78, true);  // F9
  desk->user_key(0x78, false);
  QCoreApplication::processEvents();
  std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  EXPECT_EQ(testing::vorkommen(log, "diktat: Aufnahmestart abgelehnt: Einrichtung nicht abgeschlossen\n"), 1u) << log;
  EXPECT_EQ(testing::vorkommen(log, "diktat: Loslassen ohne laufende Aufnahme, nichts zu beenden\n"), 1u) << log;
}

// While the user sets a shortcut on the settings page, the page hears each
// key the listener recognises.
TEST_F(ControllerHotkeysTest, TheSettingsPageHearsWhatTheListenerRecognises) {
  controller::Controller controller(testing::widget_app(), std::make_unique<config::Config>());
  std::vector<std::pair<QString, bool>> gehoert;
  QObject::connect(controller.window()->backend(), &fenster::Hauptbruecke::hotkeyErkannt,
                   [&](const QString& was, bool gedrueckt) { gehoert.emplace_back(was, gedrueckt); });
  Q_EMIT controller.hotkeys()->erkannt(QStringLiteral("ptt"), true);
  EXPECT_EQ(gehoert, (std::vector<std::pair<QString, bool>>{{"ptt", true}}));
}

TEST_F(ControllerTest, TheCurtainHoldsShowActionsBackUntilItIsTakenDown) {
  fenster::Hauptfenster* win = controller->window();
  win->vorhang_auf();
  EXPECT_FALSE(win->vorhang_ziel_hwnd());
  controller->show_window();
  EXPECT_FALSE(win->isVisible());
  ASSERT_TRUE(win->vorhang_ziel_hwnd());
  int gerufen = 0;
  win->vorhang_einloesen([&] { ++gerufen; });
  EXPECT_TRUE(win->isVisible());
  win->vorhang_einloesen([&] { ++gerufen; });
  for (int i = 0; i < 100 && gerufen == 0; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(gerufen, 1);
  win->hide();
}

TEST_F(ControllerTest, TheUpdateNoticeIsGivenOnce) {
  EXPECT_EQ(update_fertig_melden(*controller), "");
  controller->config().set(erststart::K_UPDATE_FERTIG, " 1.0.69 ");
  EXPECT_EQ(update_fertig_melden(*controller), "1.0.69");
  EXPECT_EQ(update_fertig_melden(*controller), "");
}

TEST_F(ControllerTest, TheQuietRestartNoteServesOneStart) {
  auto& cfg = controller->config();
  EXPECT_FALSE(controller::stiller_start_uebernehmen(cfg, false));
  cfg.set(controller::STILLER_NEUSTART, true);
  EXPECT_TRUE(controller::stiller_start_uebernehmen(cfg, false));
  EXPECT_FALSE(controller::stiller_start_uebernehmen(cfg, false));
  cfg.set(controller::STILLER_NEUSTART, true);
  EXPECT_FALSE(controller::stiller_start_uebernehmen(cfg, true));
  EXPECT_EQ(cfg.get(controller::STILLER_NEUSTART, true), false);
}

}  // namespace
}  // namespace quorvel::start
