#include <gtest/gtest.h>

#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "meldungen_fixture.h"
#include "core/atomic_file.h"
#include "update/app_update/app_update.h"
#include "platform/presence.h"
#include "update/update_bericht.h"

namespace quorvel::start {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Schritte = std::vector<std::string>;

constexpr const char* GENUTZT = "[update] stiller Moment genutzt, Update wird beim Neustart eingespielt";

double jetzt() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A fetched package, mode "auto" without a policy, and a user who has not
// touched anything for ten minutes: the quiet moment is there.
class MeldungenUpdateRuhe : public testing_meld::MeldungenFixture {
 protected:
  void SetUp() override {
    MeldungenFixture::SetUp();
    // These cases hand the package to the updater itself; the in-app
    // update job's road is MeldungenUpdateRuheAuftrag below.
    b.update_auftrag = false;
    platform::set_simulated_notification_state(platform::QUNS_ACCEPTS_NOTIFICATIONS);
    platform::set_simulated_input_ticks(platform::InputTicks{0, 600000});
    platform::set_simulated_power_status(platform::PowerStatus{false, 100, false});
    updater->geladen = true;
  }
  void TearDown() override {
    platform::set_simulated_notification_state(std::nullopt);
    platform::set_simulated_input_ticks(std::nullopt);
    platform::set_simulated_power_status(std::nullopt);
    unsetenv("QUORVEL_UPDATE_NACH_FEHLER");
    MeldungenFixture::TearDown();
  }
  controller::Controller& starten_mit(nlohmann::ordered_json einstellungen = {{"update_mode", "auto"}}) {
    starten(std::move(einstellungen));
    c->set_updater(updater);
    return *c;
  }
  // One minute of the timer; what it wrote to standard output.
  std::string minute() {
    CaptureStdout();
    vor(controller::Controller::RUHE_TAKT_MS);
    return GetCapturedStdout();
  }
  bool notiz() { return c->config().get(controller::STILLER_NEUSTART, false) == true; }

  std::shared_ptr<testing_meld::FakeUpdater> updater = std::make_shared<testing_meld::FakeUpdater>();
};

TEST_F(MeldungenUpdateRuhe, AQuietMomentAppliesTheFetchedUpdateWithinOneTick) {
  starten_mit();
  CaptureStdout();
  vor(controller::Controller::RUHE_TAKT_MS - 1);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(updater->schritte, Schritte{});
  CaptureStdout();
  vor(1);
  EXPECT_NE(GetCapturedStdout().find(GENUTZT), std::string::npos);
  EXPECT_EQ(updater->schritte, Schritte{"still"});
  EXPECT_TRUE(notiz()) << "the next start must come up without a window";
}

// Every condition alone holds the update back; the tick shows nothing.
TEST_F(MeldungenUpdateRuhe, AnyReasonAgainstTheMomentHoldsTheUpdateBack) {
  struct Fall {
    const char* name;
    std::function<void(controller::Controller&)> stoeren;
  };
  const std::vector<Fall> faelle{
      {"user moved 9:59 ago", [](controller::Controller&) { platform::set_simulated_input_ticks(platform::InputTicks{0, 599000}); }},
      {"idle time unknown", [](controller::Controller&) { platform::set_simulated_input_ticks(std::nullopt); }},
      {"do not disturb", [](controller::Controller&) { platform::set_simulated_notification_state(platform::QUNS_BUSY); }},
      {"presentation", [](controller::Controller&) {
         platform::set_simulated_notification_state(platform::QUNS_PRESENTATION_MODE);
       }},
      {"dictation delivering", [](controller::Controller& c) { c.lage().busy = true; }},
      {"shortcut capture", [](controller::Controller& c) { c.on_capture(true); }},
      {"main window visible", [](controller::Controller& c) { c.window()->show(); }},
      {"welcome window visible", [](controller::Controller& c) { ASSERT_TRUE(c.window()->show_welcome()); }},
      {"battery at 14 %", [](controller::Controller&) { platform::set_simulated_power_status(platform::PowerStatus{true, 14, false}); }},
      {"pause", [](controller::Controller& c) { c.config().set("update_pause_bis", static_cast<long long>(jetzt()) + 3600); }},
      {"pause stored as text", [](controller::Controller& c) {
         c.config().set("update_pause_bis", std::to_string(static_cast<long long>(jetzt()) + 3600));
       }},
      {"pause beside unreadable other settings", [](controller::Controller& c) {
         c.config().set("update_pause_bis", static_cast<long long>(jetzt()) + 3600);
         c.config().set("update_akku_min", "dreissig");
         c.config().set("update_laden", 5);
       }},
      {"mode ask", [](controller::Controller& c) { c.config().set("update_mode", "ask"); }},
      {"no package", [this](controller::Controller&) { updater->paket = false; }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    updater->schritte.clear();
    starten_mit();
    f.stoeren(*c);
    EXPECT_EQ(minute(), "");
    EXPECT_EQ(updater->schritte, Schritte{});
    EXPECT_FALSE(notiz());
    c.reset();
    platform::set_simulated_notification_state(platform::QUNS_ACCEPTS_NOTIFICATIONS);
    platform::set_simulated_input_ticks(platform::InputTicks{0, 600000});
    platform::set_simulated_power_status(platform::PowerStatus{false, 100, false});
    updater->paket = true;
  }
}

TEST_F(MeldungenUpdateRuhe, FifteenPercentOnBatteryIsEnough) {
  platform::set_simulated_power_status(platform::PowerStatus{true, 15, false});
  starten_mit();
  minute();
  EXPECT_EQ(updater->schritte, Schritte{"still"});
}

TEST_F(MeldungenUpdateRuhe, AfterAFailedUpdateNothingIsAppliedOrFetched) {
  setenv("QUORVEL_UPDATE_NACH_FEHLER", "1", 1);
  updater->geladen = false;
  starten_mit();
  minute();
  minute();
  EXPECT_EQ(updater->schritte, Schritte{});
}

// A held-back fetch is caught up as soon as its reason is gone.
TEST_F(MeldungenUpdateRuhe, AHeldBackFetchIsCaughtUpOnceNothingSpeaksAgainstIt) {
  updater->geladen = false;
  updater->paket = false;
  starten_mit({{"update_mode", "auto"}, {"update_pause_bis", static_cast<long long>(jetzt()) + 3600}});
  minute();
  EXPECT_EQ(updater->schritte, Schritte{}) << "during the pause";
  c->config().set("update_pause_bis", 0);
  minute();
  EXPECT_EQ(updater->schritte, Schritte{"laden"});
}

TEST_F(MeldungenUpdateRuhe, ARefusedHandOverResetsTheNoteAndTheProgramRunsOn) {
  updater->uebernimmt = false;
  starten_mit();
  EXPECT_EQ(minute(), "");
  EXPECT_EQ(updater->schritte, Schritte{"still"});
  EXPECT_FALSE(notiz());
  updater->uebernimmt = true;
  EXPECT_NE(minute().find(GENUTZT), std::string::npos) << "the next tick tries again";
}

// The note cannot be written: said on standard output, and the quiet restart
// still happens (the next start then simply shows its window).
TEST_F(MeldungenUpdateRuhe, AnUnwritableNoteDoesNotStopTheQuietRestart) {
  starten_mit();
  atomic_file::set_fault_injector([](atomic_file::Step schritt, const std::filesystem::path&) {
    return schritt == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  const std::string aus = minute();
  atomic_file::set_fault_injector(nullptr);
  EXPECT_NE(aus.find("[update] Notiz zum stillen Neustart nicht gespeichert: "), std::string::npos) << aus;
  EXPECT_NE(aus.find(GENUTZT), std::string::npos);
  EXPECT_EQ(updater->schritte, Schritte{"still"});
}

// The start after a quiet restart shows no window, yet the pill works.
TEST_F(MeldungenUpdateRuhe, AStartWithoutWindowOpensThePillsGate) {
  starten_mit();
  Q_EMIT c->sig_state("listening");
  zustellen();
  EXPECT_EQ(c->pill_state(), "listening");
  EXPECT_FALSE(c->ui_ready());
  c->starte_ohne_fenster();
  EXPECT_TRUE(c->ui_ready());
  EXPECT_FALSE(c->window()->isVisible());
}

// From the second failed install of the offered version on it is no longer
// applied unasked; another version is.
TEST_F(MeldungenUpdateRuhe, TwoFailedInstallsOfTheOfferedVersionEndQuietApplying) {
  struct Fall {
    nlohmann::ordered_json satz;
    Schritte schritte;
  };
  const Fall faelle[] = {
      {{{"ziel", "9.9.9"}, {"anzahl", 1}, {"zeit", 1}}, {"still"}},
      {{{"ziel", "9.9.9"}, {"anzahl", 2}, {"zeit", 1}}, {}},
      {{{"ziel", "9.9.8"}, {"anzahl", 5}, {"zeit", 1}}, {"still"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.satz.dump());
    updater->schritte.clear();
    starten_mit({{"update_mode", "auto"}, {update_bericht::FEHLVERSUCHE, f.satz}});
    minute();
    EXPECT_EQ(updater->schritte, f.schritte);
    c.reset();
  }
}

// With the in-app update job the quiet moment starts the job, which runs
// the update with its recogniser steps; the note and the quit follow when
// the installer framework has taken over.
class AuftragsUpdater final : public update::Aktualisierer {
 public:
  std::string available_version() const override { return "99.0.0"; }
  bool pending() const override { return true; }
  bool downloaded() const override { return true; }
  bool paket_bereit() override { return true; }
  bool apply_quiet_and_restart() override {
    ++still;
    return true;
  }
  bool apply_and_restart(const Rueckrufe& r) override {
    std::lock_guard l(m);
    rueckrufe.push_back(r);
    return true;
  }
  std::vector<Rueckrufe> gestartet() {
    std::lock_guard l(m);
    return rueckrufe;
  }
  std::atomic<int> still{0};

 private:
  std::mutex m;
  std::vector<Rueckrufe> rueckrufe;
};

class MeldungenUpdateRuheAuftrag : public MeldungenUpdateRuhe {
 protected:
  void SetUp() override {
    MeldungenUpdateRuhe::SetUp();
    b.update_auftrag = true;
  }
  controller::Controller& mit_auftrag() {
    starten({{"update_mode", "auto"}});
    c->set_updater(auftrags_updater);
    EXPECT_NE(c->app_update(), nullptr);
    return *c;
  }
  std::shared_ptr<AuftragsUpdater> auftrags_updater = std::make_shared<AuftragsUpdater>();
};

TEST_F(MeldungenUpdateRuheAuftrag, AQuietMomentStartsTheJobAndQuitsOnceTheFrameworkHasTakenOver) {
  mit_auftrag();
  minute();
  ASSERT_EQ(auftrags_updater->gestartet().size(), 1u);
  EXPECT_EQ(auftrags_updater->still.load(), 0) << "the job hands the package over, not the quiet road";
  EXPECT_TRUE(c->app_update()->running());
  EXPECT_FALSE(notiz()) << "the note comes with the hand-over";
  EXPECT_FALSE(c->beenden_laeuft());

  // The framework took over: the updater's worker calls the end action.
  std::thread([r = auftrags_updater->gestartet().front()] { r.on_exit(); }).join();
  EXPECT_TRUE(notiz()) << "on disk before the process ends";
  EXPECT_FALSE(c->beenden_laeuft()) << "the quit runs on the interface thread";
  zustellen();
  EXPECT_TRUE(c->beenden_laeuft());
}

TEST_F(MeldungenUpdateRuheAuftrag, NoJobStartsDuringADictationOrWhileTheWindowShows) {
  struct Fall {
    const char* name;
    std::function<void(controller::Controller&)> stoeren;
    std::function<void(controller::Controller&)> loesen;
  };
  const std::vector<Fall> faelle{
      {"recognition and delivery", [](controller::Controller& c) { c.lage().busy = true; },
       [](controller::Controller& c) { c.lage().busy = false; }},
      {"shortcut capture", [](controller::Controller& c) { c.on_capture(true); }, [](controller::Controller& c) { c.on_capture(false); }},
      {"main window visible", [](controller::Controller& c) { c.window()->show(); }, [](controller::Controller& c) { c.window()->hide(); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auftrags_updater = std::make_shared<AuftragsUpdater>();
    std::filesystem::remove(app_update::JobStore().path);  // the last case's job
    mit_auftrag();
    f.stoeren(*c);
    EXPECT_EQ(minute(), "");
    EXPECT_TRUE(auftrags_updater->gestartet().empty());
    EXPECT_FALSE(c->app_update()->running());
    f.loesen(*c);
    minute();
    EXPECT_EQ(auftrags_updater->gestartet().size(), 1u) << "the next quiet minute starts it";
    c.reset();
  }
}

// A job that is already running is not started a second time; the
// minute after a refused start simply tries again.
TEST_F(MeldungenUpdateRuheAuftrag, ARunningJobIsNotStartedAgain) {
  mit_auftrag();
  minute();
  minute();
  EXPECT_EQ(auftrags_updater->gestartet().size(), 1u);
  EXPECT_FALSE(notiz());
}

}  // namespace
}  // namespace quorvel::start
