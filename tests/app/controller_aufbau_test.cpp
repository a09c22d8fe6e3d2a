#include <gtest/gtest.h>

#include <QCoreApplication>

#include <latch>
#include <stdexcept>

#include "prozesszustand.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "controller_fixture.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "overlays/pill/pill.h"
#include "platform/clock.h"
#include "records/history/history.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class ControllerAufbauTest : public testing_ctl::ControllerFixture {};
using testing_ctl::Fehlschlag;

// Fails the first timer of one interval, so one guarded timer step can break
// on its own.
class BrechenderZeitgeber final : public verdrahtung::Zeitgeber {
 public:
  BrechenderZeitgeber(std::unique_ptr<verdrahtung::Zeitgeber> innen, int bricht_bei) : innen_(std::move(innen)), bricht_(bricht_bei) {}
  std::unique_ptr<verdrahtung::Takt> takt(int ms, bool wiederholend, std::function<void()> f) override {
    if (ms == bricht_ && !gebrochen_) {
      gebrochen_ = true;
      throw Fehlschlag();
    }
    return innen_->takt(ms, wiederholend, std::move(f));
  }
  void spaeter(int ms, std::function<void()> f) override { innen_->spaeter(ms, std::move(f)); }

 private:
  std::unique_ptr<verdrahtung::Zeitgeber> innen_;
  int bricht_;
  bool gebrochen_ = false;
};

TEST_F(ControllerAufbauTest, WithoutSettingsTheyAreLoadedAndGivenSettingsAreUsed) {
  int geladen = 0;
  b.config_laden = [&] {
    ++geladen;
    auto cfg = std::make_unique<config::Config>();
    cfg->set("ptt_key", "ctrl+f8");
    return cfg;
  };
  auto cfg = std::make_unique<config::Config>();
  cfg->set("ptt_key", "ctrl+f9");
  config::Config* gegeben = cfg.get();
  auto mit = bauen(std::move(cfg));
  EXPECT_EQ(&mit->config(), gegeben);
  EXPECT_EQ(geladen, 0);
  EXPECT_EQ(mit->hotkeys()->ptt(), (hotkeys::Tastensatz{"ctrl", "f9"}));
  mit.reset();
  auto ohne = bauen(nullptr);
  EXPECT_EQ(geladen, 1);
  EXPECT_EQ(ohne->hotkeys()->ptt(), (hotkeys::Tastensatz{"ctrl", "f8"}));
  EXPECT_EQ(controller::Controller::laufend(), ohne.get());
}

TEST_F(ControllerAufbauTest, ARankingSequenceThatIsNoWholeNumberCountsAsNone) {
  struct Fall {
    nlohmann::ordered_json wert;
    long long erwartet;
  };
  for (const Fall& f : {Fall{7, 7}, Fall{"12", 12}, Fall{"abc", 0}, Fall{nullptr, 0}}) {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("lb_seq", f.wert);
    EXPECT_EQ(bauen(std::move(cfg))->lb_seq(), f.erwartet) << f.wert.dump();
  }
}

// Each guarded step failing in turn: construction completes, the controller
// runs, and the step's tag (if it has one) names the error in the log.
TEST_F(ControllerAufbauTest, AGuardedStepThatFailsLeavesConstructionRunning) {
  struct Fall {
    const char* schritt;
    std::function<void(controller::Bausteine&)> brechen;
    const char* tag;  // null: silent
  };
  const std::vector<Fall> faelle{
      {"crash report", [](controller::Bausteine& x) { x.absturz.bericht_vorbereiten = []() -> Json { throw Fehlschlag(); }; },
       nullptr},
      {"pending reports", [](controller::Bausteine& x) { x.absturz.jetzt_senden = [] { throw Fehlschlag(); }; }, nullptr},
      {"word ledger timer",
       [this](controller::Bausteine& x) {
         x.zeitgeber = [this](QObject&) {
           return std::make_unique<BrechenderZeitgeber>(verdrahtung::uhr_zeitgeber(uhr), controller::Controller::WOERTER_TAKT_MS);
         };
       },
       "woerter_timer"},
      {"account", [](controller::Bausteine& x) { x.konto_laden = []() -> Json { throw Fehlschlag(); }; }, nullptr},
      {"parakeet", [](controller::Bausteine& x) { x.verwaltung.parakeet_wiederaufnahme = [](config::Config&) { throw Fehlschlag(); }; },
       "parakeet_wiederaufnahme"},
      {"warm keeping", [](controller::Bausteine& x) { x.verwaltung.warmhalten_starten = [](config::Config&) { throw Fehlschlag(); }; },
       "warmhalten_entscheiden"},
      {"injector reporter",
       [](controller::Bausteine& x) { x.injector_melder = [](std::function<void(const std::string&)>) { throw Fehlschlag(); }; },
       "ablage.melder"},
      {"run marker",
       [](controller::Bausteine& x) { x.absturz.lauf_beginnen = [](const std::filesystem::path&, const std::string&) { throw Fehlschlag(); }; },
       nullptr},
      {"heartbeat", [](controller::Bausteine& x) { x.absturz.lauf_lebenszeichen = [](const std::filesystem::path&) { throw Fehlschlag(); }; },
       nullptr},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.schritt);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    controller::Bausteine gerettet = b;
    f.brechen(b);
    std::unique_ptr<controller::Controller> c;
    ASSERT_NO_THROW(c = bauen());
    EXPECT_EQ(controller::Controller::laufend(), c.get());
    EXPECT_NE(c->window(), nullptr);
    std::string text = log();
    if (f.tag) {
      EXPECT_NE(text.find("] " + std::string(f.tag) + ": " + "quorvel::start::testing_ctl::Fehlschlag\n"),
                std::string::npos)
          << text;
    } else {
      EXPECT_EQ(text.find("Fehlschlag"), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("kaputt"), std::string::npos) << text;
    c.reset();
    b = gerettet;
  }
}

TEST_F(ControllerAufbauTest, AnAccountThatCannotLoadLeavesNone) {
  b.konto_laden = []() -> Json { throw Fehlschlag(); };
  EXPECT_TRUE(bauen()->account().is_null());
  b.konto_laden = [] { return Json{{"access_token", "t"}}; };
  EXPECT_EQ(bauen()->account()["access_token"], "t");
}

// An unguarded step leaves the constructor (a window that cannot be built
// ends the process instead; see the window's tests). After the controller was
// published it is none again, and the crash evaluation started earlier has
// been waited for: it is released only by the failing step itself.
TEST_F(ControllerAufbauTest, AnUnguardedStepEndsConstructionAndLeavesNothingRunning) {
  struct Fall {
    const char* schritt;
    std::function<void(controller::Bausteine&, std::function<void()> vorher)> brechen;
  };
  const std::vector<Fall> faelle{
      {"dictionary", [](controller::Bausteine& x, auto vorher) {
         x.woerterbuch_laden = [vorher]() -> dictionary::Record { vorher(); throw Fehlschlag(); };
       }},
      {"engine", [](controller::Bausteine& x, auto vorher) {
         x.verwaltung.build_engine = [vorher](const config::Quelle&) -> std::unique_ptr<recogniser::Recogniser> {
           vorher();
           throw Fehlschlag();
         };
       }},
      {"injector", [](controller::Bausteine& x, auto vorher) {
         x.injector = [vorher](injector::Injektoroptionen) -> std::unique_ptr<injector::TextInjector> {
           vorher();
           throw Fehlschlag();
         };
       }},
      {"shortcuts", [](controller::Bausteine& x, auto vorher) {
         x.hotkeys = [vorher](const std::string&, const std::string&) -> std::unique_ptr<hotkeys::GlobalHotkeys> {
           vorher();
           throw Fehlschlag();
         };
       }},
      // after the listening mode was attached
      {"model preload", [](controller::Bausteine& x, auto vorher) {
         x.verwaltung.preload_model = [vorher](controller::Controller& c) {
           ASSERT_NE(c._zuhoeren, nullptr);
           vorher();
           throw Fehlschlag();
         };
       }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.schritt);
    controller::Bausteine gerettet = b;
    std::latch frei(1);
    std::atomic<bool> ausgewertet{false};
    b.absturz.bericht_vorbereiten = [] { return Json{{"lauf", 1}}; };
    b.absturz.bericht_auswerten = [&](const Json&, bool, bool) {
      frei.wait();
      ausgewertet = true;
      return Json();
    };
    f.brechen(b, [&] { frei.count_down(); });
    EXPECT_THROW(bauen(), Fehlschlag);
    EXPECT_EQ(controller::Controller::laufend(), nullptr);
    EXPECT_TRUE(ausgewertet.load());
    b = gerettet;
  }
}

TEST_F(ControllerAufbauTest, TheCrashEvaluationReportsOnTheInterfaceThread) {
  struct Fall {
    Json ergebnis;
    bool melden_bricht;
    bool gezeigt;
  };
  for (const Fall& f : {Fall{nullptr, false, false}, Fall{Json::object(), false, false}, Fall{false, false, false},
                        Fall{{{"art", "absturz"}}, false, true}, Fall{{{"art", "absturz"}}, true, true}}) {
    SCOPED_TRACE(f.ergebnis.dump() + (f.melden_bricht ? " melden bricht" : ""));
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    std::atomic<int> gemeldet{0};
    std::thread::id faden;
    b.absturz.bericht_vorbereiten = [] { return Json{{"lauf", 1}}; };
    b.absturz.bericht_auswerten = [&](const Json& v, bool, bool) {
      faden = std::this_thread::get_id();
      EXPECT_EQ(v, (Json{{"lauf", 1}}));
      return f.ergebnis;
    };
    b.absturz.melden_absturz = [&](const Json&, const std::filesystem::path& log) {
      EXPECT_EQ(log.filename(), "crash.log");
      ++gemeldet;
      if (f.melden_bricht) throw Fehlschlag();
    };
    auto c = bauen();
    // The notice is connected before the evaluation starts: its error line
    // shows that the result arrived.
    auto angezeigt = [&c] { return c->banner_quelle() == "absturz"; };
    if (f.gezeigt) {
      auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!angezeigt() && std::chrono::steady_clock::now() < bis) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      }
    }
    EXPECT_EQ(angezeigt(), f.gezeigt);
    c.reset();  // joins the evaluation
    EXPECT_NE(faden, std::this_thread::get_id());
    EXPECT_EQ(gemeldet.load(), f.gezeigt ? 1 : 0);
    b.absturz.bericht_vorbereiten = [] { return Json(); };
  }
}

// The start report's fast part reads the dead run's marker and copies its
// journal: before the journal's activation empties it and before this run
// writes its own marker.
TEST_F(ControllerAufbauTest, TheStartReportIsPreparedBeforeTheJournalIsActivatedAndTheRunMarkerWritten) {
  b.absturz.bericht_vorbereiten = [this] {
    protokoll.push_back("vorbereiten");
    return Json();
  };
  b.journal_aktivieren = [this] {
    protokoll.push_back("aktivieren");
    return std::vector<diktat_journal::OffenesDiktat>{};
  };
  auto c = bauen();
  const auto stelle = [&](const std::string& was) {
    return std::distance(protokoll.begin(), std::find(protokoll.begin(), protokoll.end(), was));
  };
  SCOPED_TRACE(::testing::PrintToString(protokoll));
  EXPECT_LT(stelle("vorbereiten"), stelle("aktivieren"));
  EXPECT_LT(stelle("aktivieren"), stelle("beginnen"));
  for (const char* was : {"vorbereiten", "aktivieren", "beginnen"}) EXPECT_EQ(zahl(was), 1u) << was;
}

TEST_F(ControllerAufbauTest, WithoutAPreparedReportNoEvaluationRuns) {
  bool ausgewertet = false;
  b.absturz.bericht_auswerten = [&](const Json&, bool, bool) {
    ausgewertet = true;
    return Json();
  };
  for (Json vorbereitung : {Json(), Json(false), Json(""), Json::object()}) {
    b.absturz.bericht_vorbereiten = [vorbereitung] { return vorbereitung; };
    bauen();
  }
  EXPECT_FALSE(ausgewertet);
}

TEST_F(ControllerAufbauTest, TheScheduleRunsOnTheTimerService) {
  for (bool hw_changed : {false, true}) {
    SCOPED_TRACE(hw_changed);
    protokoll.clear();
    b.verwaltung.check_hw_change = [hw_changed](config::Config&) { return hw_changed; };
    auto c = bauen();
    EXPECT_EQ(protokoll, (std::vector<std::string>{"beginnen", "lebenszeichen"}));
    for (const char* name : {"_woerter_timer", "_idle_timer", "_lebenszeichen_takt", "_killswitch_timer"}) {
      ASSERT_NE(c->takt(name), nullptr) << name;
      EXPECT_TRUE(c->takt(name)->aktiv()) << name;
    }
    EXPECT_EQ(c->takt("_woerter_timer")->intervall_ms(), 300000);
    vor(1499);
    EXPECT_EQ(zahl("reoptimize"), 0u);
    vor(1);
    EXPECT_EQ(zahl("reoptimize"), hw_changed ? 1u : 0u);
    vor(999);
    EXPECT_EQ(zahl("sync"), 0u);
    vor(1);
    EXPECT_EQ(zahl("sync"), 1u);
    vor(60000 * 2);
    EXPECT_EQ(zahl("lebenszeichen"), 3u);
    EXPECT_EQ(zahl("reoptimize"), hw_changed ? 1u : 0u);
    c.reset();
    // Nothing fires once the controller is gone.
    vor(3600000);
    EXPECT_EQ(zahl("lebenszeichen"), 3u);
  }
}

TEST_F(ControllerAufbauTest, TheRunMarkerEndsAndClipboardsGoBackWhenTheProgramQuits) {
  b.ablage_zurueckgeben = [this] { protokoll.push_back("ablage"); };
  auto c = bauen();
  // The quit sequence removes the marker; the event loop gives the
  // clipboards back on its way out, and the marker is not touched again.
  c->_quit();
  EXPECT_EQ(zahl("beenden"), 1u);
  ASSERT_TRUE(testing::programmende_melden());
  EXPECT_EQ(zahl("beenden"), 1u);
  EXPECT_EQ(zahl("ablage"), 1u);
}

TEST_F(ControllerAufbauTest, TheInjectorsLateSentencesArriveAsErrorSignals) {
  std::function<void(const std::string&)> melder;
  b.injector_melder = [&](std::function<void(const std::string&)> m) { melder = std::move(m); };
  auto c = bauen();
  ASSERT_TRUE(melder);
  std::vector<QString> fehler;
  QObject::connect(c.get(), &controller::Controller::sig_error, c.get(), [&](const QString& t) { fehler.push_back(t); });
  std::thread([&] { melder("Zwischenablage nicht zurückgegeben"); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(fehler, (std::vector<QString>{"Zwischenablage nicht zurückgegeben"}));
  c.reset();
  EXPECT_FALSE(melder);
}

TEST_F(ControllerAufbauTest, TheRealEngineFactoryBuildsTheConfiguredEngine) {
  b.verwaltung = controller::programm_bausteine().verwaltung;
  b.verwaltung.preload_model = [](controller::Controller&) {};
  b.verwaltung.warmhalten_starten = [](config::Config&) {};
  b.verwaltung.warmhalten_beenden = [] {};
  auto cfg = std::make_unique<config::Config>();
  cfg->set("backend", "cpu");
  cfg->set("model", (std::filesystem::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin").string());
  cfg->set("cpu_threads", 1);
  auto c = bauen(std::move(cfg));
  auto engine = c->engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->kind(), "WhisperEngine");
  EXPECT_FALSE(engine->loaded());  // the load is the engine management's, on its own thread
  engine->ensure_loaded();
  EXPECT_TRUE(engine->loaded());
  // Another engine choice is another identity.
  EXPECT_NE(c->engine_id(), bauen()->engine_id());
}

}  // namespace
}  // namespace quorvel::start
