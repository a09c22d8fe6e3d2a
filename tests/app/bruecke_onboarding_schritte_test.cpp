#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QVariantMap>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "models/optimizer.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shell_open.h"
#include "ui/widgets/i18n.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// The onboarding shown, on the virtual clock, with a measurement the test
// scripts: each run reports "profile" and then waits for its outcome.
class OnboardingSchritte : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    // The language is the process's; given back in the tear-down.
    sprache_vorher_ = ui::i18n::current();
    ui::i18n::set_language("en");
    cfg_ = std::make_unique<config::Config>();
    uhr_ = std::make_shared<platform::VirtualClock>();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(cfg_.get());
    zeitgeber_ = std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr_));
    b_->set_zeitgeber(zeitgeber_);
    b_->set_onboarded_melden([] { return true; });
    connect_enden();
    b_->set_optimierung({
        .config = cfg_.get(),
        .messen =
            [this](const std::function<void(const std::string&, int)>& melden, std::stop_token) {
              std::shared_future<Json> ende;
              {
                const std::lock_guard l(m_);
                ende = ausgang_.back().get_future().share();
              }
              melden("profile", 10);
              const Json patch = ende.get();
              if (patch.is_string()) throw std::runtime_error(patch.get<std::string>());
              return patch;
            },
        .im_hintergrund =
            [this](std::function<void(std::stop_token)> arbeit) {
              const std::lock_guard l(m_);
              ausgang_.emplace_back();
              faeden_.emplace_back([arbeit = std::move(arbeit)] { arbeit({}); });
              return true;
            },
        .spaeter = [z = zeitgeber_](int ms, std::function<void()> f) { z->spaeter(ms, std::move(f)); },
    });
    b_->show_onboarding();
  }
  void TearDown() override {
    {
      const std::lock_guard l(m_);
      for (std::size_t i = beendet_; i < ausgang_.size(); ++i) ausgang_[i].set_value(Json::object());
    }
    for (auto& f : faeden_) f.join();
    b_.reset();
    cfg_.reset();
    ui::i18n::set_language(sprache_vorher_);
    platform::clear_registry();
    platform::sim_shell_leeren();
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // Ends the oldest open run with `patch` (a text: it fails) and waits until
  // the bridge has taken its end.
  void ende(const Json& patch) {
    {
      const std::lock_guard l(m_);
      ASSERT_LT(beendet_, ausgang_.size());
      ausgang_[beendet_++].set_value(patch);
    }
    const int vorher = enden_;
    ASSERT_TRUE(testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return enden_ > vorher;
    }));
  }
  // Counts the ends of runs the bridge announces (done, watchdog, failed).
  void connect_enden() {
    QObject::connect(b_.get(), &fenster::Hauptbruecke::optimizeDone, [this](const QVariant&) { ++enden_; });
    QObject::connect(b_.get(), &fenster::Hauptbruecke::optimizeFailed, [this](const QString&) { ++enden_; });
  }
  std::size_t laeufe() {
    const std::lock_guard l(m_);
    return ausgang_.size();
  }
  QString t(const char* key) { return b_->tr(QString::fromLatin1(key)); }

  static Json gemessen() {
    return Json{{"backend", "faster-whisper"}, {"model_size", "small"}, {"bench_status", "ok"},
                {"t_fenster_s", 1.0},          {"perf_klasse", "A"},    {"t_laden_s", 4.0}};
  }

  std::mutex m_;
  std::vector<std::promise<Json>> ausgang_;
  std::size_t beendet_ = 0;
  std::vector<std::thread> faeden_;
  int enden_ = 0;
  std::shared_ptr<platform::VirtualClock> uhr_;
  std::shared_ptr<verdrahtung::Zeitgeber> zeitgeber_;
  std::string sprache_vorher_;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(OnboardingSchritte, TheStepRunsOnceFollowsTheRunAndShowsItsResult) {
  b_->enterOptimizeStep();
  EXPECT_EQ(b_->_get_onb_opt_phase(), "ready");
  EXPECT_EQ(b_->_get_onb_opt_label(), t("onb.opt.start"));
  ASSERT_NE(t("onb.opt.start"), "onb.opt.start") << "the catalogue holds the step's texts";
  b_->set_engine_ready(true);

  b_->startOnbOptimize();
  b_->startOnbOptimize();
  EXPECT_EQ(b_->_get_onb_opt_phase(), "running");
  EXPECT_FALSE(b_->_get_onb_engine_ready());
  EXPECT_TRUE(b_->isOptimizing());
  ASSERT_TRUE(testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return b_->_get_onb_opt_pct() == 10;
  }));
  EXPECT_EQ(laeufe(), 1u) << "one run, whatever the clicks";
  EXPECT_EQ(b_->_get_onb_opt_label(), t("onb.opt.profile"));

  struct Fall {
    const char* phase;
    int pct;
    int zeigt;
    const char* text;
  };
  for (const Fall& f : {Fall{"load", 140, 100, "onb.opt.load"}, Fall{"", -5, 0, "onb.opt.run"},
                        Fall{"unbekannt", 50, 50, "onb.opt.run"}}) {
    b_->_on_onb_optimize_progress(f.phase, f.pct);
    EXPECT_EQ(b_->_get_onb_opt_pct(), f.zeigt) << f.phase;
    EXPECT_EQ(b_->_get_onb_opt_label(), t(f.text)) << f.phase;
  }

  uhr_->advance(std::chrono::milliseconds(fenster::Hauptbruecke::ONB_OPTIMIZE_HINWEIS_MS - 1));
  EXPECT_EQ(b_->_get_onb_opt_label(), t("onb.opt.run"));
  uhr_->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(b_->_get_onb_opt_label(), t("onb.opt.dauert")) << "the measurement takes longer";
  EXPECT_EQ(b_->_get_onb_opt_phase(), "running");

  ende(gemessen());
  const optimizer::Karte karte = optimizer::anzeige(gemessen());
  EXPECT_EQ(b_->_get_onb_opt_phase(), "done");
  EXPECT_EQ(b_->_get_onb_opt_pct(), 100);
  EXPECT_EQ(b_->_get_onb_opt_result().toStdString(), karte.text);
  EXPECT_EQ(b_->_get_onb_opt_speed().toStdString(), karte.tempo);
  EXPECT_EQ(b_->_get_onb_opt_start().toStdString(), karte.start);
  EXPECT_FALSE(b_->_get_onb_opt_speed().isEmpty());
  EXPECT_FALSE(b_->_get_onb_opt_start().isEmpty());
  // Progress after the end, and entering the step again, change nothing.
  b_->_on_onb_optimize_progress("measure", 75);
  b_->enterOptimizeStep();
  b_->startOnbOptimize();
  EXPECT_EQ(b_->_get_onb_opt_pct(), 100);
  EXPECT_EQ(b_->_get_onb_opt_result().toStdString(), karte.text);
  EXPECT_EQ(laeufe(), 1u);
}

TEST_F(OnboardingSchritte, AFailedRunEndsTheStepWithTheEngineReady) {
  b_->enterOptimizeStep();
  b_->startOnbOptimize();
  ende("Profil");
  EXPECT_EQ(b_->_get_onb_opt_phase(), "done");
  EXPECT_EQ(b_->_get_onb_opt_pct(), 100);
  EXPECT_TRUE(b_->_get_onb_engine_ready());
  EXPECT_EQ(b_->letzter_patch(), (Json{{"bench_status", "fehler"}}));
  EXPECT_EQ(b_->_get_onb_opt_speed().toStdString(), optimizer::anzeige(Json{{"bench_status", "fehler"}}).tempo);
  EXPECT_FALSE(b_->isOptimizing());
}

TEST_F(OnboardingSchritte, GoingOnWithoutTheMeasurementAndTheLateResult) {
  QSignalSpy erfragt(b_.get(), &fenster::Hauptbruecke::engineZustandErfragen);
  b_->onboardingOhneMessung();
  EXPECT_EQ(erfragt.count(), 0) << "only a running step can be left";
  b_->enterOptimizeStep();
  b_->startOnbOptimize();
  b_->onboardingOhneMessung();
  EXPECT_EQ(erfragt.count(), 1);
  EXPECT_TRUE(b_->onb_ohne_messung());
  EXPECT_EQ(b_->_get_onb_opt_phase(), "done");
  const std::string nicht_messbar = optimizer::anzeige(Json{{"bench_status", "fehler"}}).tempo;
  EXPECT_EQ(b_->_get_onb_opt_speed().toStdString(), nicht_messbar);
  EXPECT_TRUE(b_->isOptimizing()) << "the run itself goes on";

  ende(gemessen());
  EXPECT_EQ(b_->_get_onb_opt_speed().toStdString(), optimizer::anzeige(gemessen()).tempo)
      << "the real measurement replaces the texts";
  EXPECT_NE(b_->_get_onb_opt_speed().toStdString(), nicht_messbar);
}

TEST_F(OnboardingSchritte, TheWatchdogEndsTheStepAndAnotherLanguageStartsItAfresh) {
  b_->enterOptimizeStep();
  b_->startOnbOptimize();
  uhr_->advance(std::chrono::milliseconds(fenster::Hauptbruecke::OPTIMIZE_WATCHDOG_MS));
  EXPECT_FALSE(b_->isOptimizing());
  EXPECT_EQ(b_->_get_onb_opt_phase(), "done");
  ende(gemessen());

  b_->set_onb_modelle({.da = [](bool, const std::string&, const std::string&) { return true; },
                       .holen = {},
                       .teile_loeschen = {},
                       .meldung = {}});
  cfg_->set("language", "de");
  b_->onboardingSelectLanguage("de");
  EXPECT_EQ(b_->_get_onb_opt_phase(), "done") << "the same language keeps the result";
  b_->onboardingSelectLanguage("en");
  EXPECT_EQ(b_->_get_onb_opt_phase(), "ready");
  EXPECT_EQ(b_->_get_onb_opt_label(), t("onb.opt.start"));
  EXPECT_TRUE(b_->_get_onb_opt_result().isEmpty());
  EXPECT_EQ(b_->letzter_patch(), Json::object());
  ASSERT_TRUE(b_->arbeit_beenden(std::chrono::seconds(10)));
}

// The trial dictation: one press after another, on the virtual clock.
class Probediktat : public OnboardingSchritte {
 protected:
  void SetUp() override {
    OnboardingSchritte::SetUp();
    b_->setOnbTestActive(true);
  }
  // A press of `ms` milliseconds that ends in "idle".
  void druecken(int ms) {
    b_->set_state("listening");
    uhr_->advance(std::chrono::milliseconds(ms));
    b_->set_state("idle");
  }
  void urteil() { uhr_->advance(std::chrono::milliseconds(fenster::Hauptbruecke::_ONB_TEST_URTEIL_MS)); }
  static void sperren() {
    platform::registry_set_value(platform::Hive::CurrentUser,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\"
                                 "microphone",
                                 "Value", std::string("Deny"));
  }
};

TEST_F(Probediktat, WithoutATextThePressGetsOneReason) {
  struct Fall {
    int ms;
    bool gesperrt;
    const char* grund;
  };
  for (const Fall& f : {Fall{300, false, "kurz"}, Fall{2000, false, "leer"}, Fall{600, false, "leer"},
                        Fall{2000, true, "mikro_gesperrt"}, Fall{300, true, "kurz"}}) {
    SCOPED_TRACE(f.ms);
    platform::clear_registry();
    if (f.gesperrt) sperren();
    druecken(f.ms);
    uhr_->advance(std::chrono::milliseconds(fenster::Hauptbruecke::_ONB_TEST_URTEIL_MS - 1));
    EXPECT_EQ(b_->_get_onb_test_hinweis(), "") << "the verdict waits 700 ms";
    uhr_->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(b_->_get_onb_test_hinweis(), f.grund);
    EXPECT_FALSE(b_->_get_onb_test_bestanden());
  }
}

TEST_F(Probediktat, ATextPassesAndTheControllersReasonStays) {
  QSignalSpy geaendert(b_.get(), &fenster::Hauptbruecke::onboardingChanged);
  // A text within the 700 ms: passed, and the verdict stays silent.
  druecken(2000);
  b_->set_onboarding_test_text("  Hallo Welt ");
  const int nach_text = geaendert.count();
  urteil();
  EXPECT_TRUE(b_->_get_onb_test_bestanden());
  EXPECT_EQ(b_->_get_onb_test_text(), "Hallo Welt");
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "");
  EXPECT_EQ(geaendert.count(), nach_text);
  // Blanks only: an empty text, still passed, still announced.
  b_->set_onboarding_test_text("   ");
  EXPECT_EQ(b_->_get_onb_test_text(), "");
  EXPECT_TRUE(b_->_get_onb_test_bestanden());
  EXPECT_EQ(geaendert.count(), nach_text + 1);

  // The controller names the error; the pending verdict changes nothing.
  druecken(2000);
  b_->onboardingTestFehler("erkennung", "D-401");
  urteil();
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "erkennung");
  EXPECT_EQ(b_->_get_onb_test_code(), "D-401");
  const int nach_fehler = geaendert.count();
  b_->onboardingTestFehler("erkennung", "D-401");
  b_->onboardingTestFehler("laut", "X");
  EXPECT_EQ(geaendert.count(), nach_fehler) << "the same report again, and an unknown reason, are silent";
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "erkennung");

  // A new press clears the reason; one that starts before the verdict is
  // judged on its own.
  b_->show_onboarding();
  b_->setOnbTestActive(true);
  EXPECT_FALSE(b_->_get_onb_test_bestanden());
  druecken(300);
  uhr_->advance(std::chrono::milliseconds(200));
  b_->set_state("listening");
  uhr_->advance(std::chrono::milliseconds(fenster::Hauptbruecke::_ONB_TEST_URTEIL_MS));
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "") << "the first verdict found a new press";
  uhr_->advance(std::chrono::milliseconds(2000));
  b_->set_state("idle");
  urteil();
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "leer");
}

TEST_F(Probediktat, OutsideTheTrialNothingChangesButATextStillPasses) {
  b_->setOnbTestActive(false);
  druecken(2000);
  b_->onboardingTestFehler("mikro");
  urteil();
  EXPECT_EQ(b_->_get_onb_test_hinweis(), "");
  b_->set_onboarding_test_text("Hallo");
  EXPECT_TRUE(b_->_get_onb_test_bestanden()) << "a text counts while the onboarding shows";

  b_->onboardingFinish(QVariantMap());
  ASSERT_TRUE(b_->arbeit_beenden(std::chrono::seconds(10)));
  b_->set_onboarding_test_text("Später");
  EXPECT_EQ(b_->_get_onb_test_text(), "Hallo") << "with the onboarding hidden nothing is stored";
}

TEST_F(Probediktat, TheSettingsButtonOpensTheFittingPage) {
  platform::sim_shell_leeren();
  for (const char* art : {"mikro_gesperrt", "mikro", ""}) b_->windowsMikrofonOeffnen(art);
  EXPECT_EQ(platform::sim_shell_geoeffnet(),
            (std::vector<std::string>{"ms-settings:privacy-microphone", "ms-settings:sound", "ms-settings:sound"}));
}

}  // namespace
}  // namespace quorvel::start
