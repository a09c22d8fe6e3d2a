// The overview's live load display on the main bridge: built on the first
// switch-on and ticking only while shown, the dictation states turned into
// running times on the bridge's clock, the monitor told when the program
// computes itself, the record reaching QML with its nulls, and the tile's
// two stored choices.
#include <gtest/gtest.h>

#include <QJSEngine>
#include <QJSValue>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "data_folders.h"
#include "models/monitor.h"
#include "platform/clock.h"
#include "stille_prozessquellen.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class BrueckeAuslastung : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    testing::widget_app();
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    // Measuring from the start; once its first tick is done the thread
    // sleeps until it is woken, so each wake is exactly one more tick.
    b->set_auslastung_monitor_bau([this] {
      ++gebaut;
      auto mon = std::make_shared<monitor::ResourceMonitor>(
          monitor::ResourceMonitor::Optionen{.active = true, .prozesse = quellen(), .gpu = gpu(), .interval = 600.0});
      warten_auf(*mon, 1);
      return mon;
    });
    QObject::connect(b.get(), &fenster::Hauptbruecke::auslastungChanged, [this] { ++gemeldet; });
  }
  void TearDown() override {
    b.reset();
    DataFolderTest::TearDown();
  }

  // One process using no processor time, on a clock that stands still.
  static monitor::Prozessquellen quellen() { return testing::stille_prozessquellen(); }
  // A graphics card whose load the test sets.
  monitor::GpuWege gpu() {
    monitor::GpuWege g;
    g.zaehler_bauen = []() -> std::unique_ptr<monitor::Zaehler> { return nullptr; };
    g.wmi_prozent = [this] { return std::optional(gpu_last.load()); };
    g.vorhanden = [] { return std::optional(true); };
    return g;
  }

  Json stand() { return fenster::qml_json(b->auslastungsStand()); }
  // Wakes the monitor and waits for the measurement that follows.
  static void warten_auf(const monitor::ResourceMonitor& mon, long long n) {
    for (int i = 0; i < 6000 && mon.ticks() < n; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(mon.ticks(), n);
  }
  // Each switch-on wakes the monitor once: one measurement per call, after
  // the one it took when it was made.
  void messen() {
    b->setAuslastungAktiv(true);
    const auto* mon = b->auslastung_monitor();
    ASSERT_NE(mon, nullptr);
    erwartet = erwartet == 0 ? 2 : erwartet + 1;
    warten_auf(*mon, erwartet);
  }
  long long erwartet = 0;

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::atomic<double> gpu_last{30.0};
  int gebaut = 0;
  int gemeldet = 0;
};

TEST_F(BrueckeAuslastung, BeforeTheFirstSwitchOnTheRecordIsAllGapsAndNothingIsBuilt) {
  cfg->set("backend", "faster-whisper");
  cfg->set("engine_variant", false);
  cfg->set("model_size", "small");
  b->setAuslastungAktiv(false);
  EXPECT_EQ(gebaut, 0);
  EXPECT_EQ(gemeldet, 0);
  EXPECT_FALSE(b->auslastung_takt_laeuft());

  // Compared as QML holds it: a map without order.
  const nlohmann::json s = nlohmann::json::parse(stand().dump());
  EXPECT_EQ(s, nlohmann::json::parse(Json{{"mess", Json::object()},
                     {"verlauf", Json::array()},
                     {"verlaufCpu", Json::array()},
                     {"verlaufGpu", Json::array()},
                     {"gpuQuelle", ""},
                     {"gpuMessgrund", ""},
                     {"messluecke", true},
                     {"gemessen", false},
                     {"gpuLeerlauf", nullptr},
                     {"backend", "faster-whisper"},
                     {"variant", ""},
                     {"fallback", ""},
                     {"modelSize", "small"},
                     {"serverBereit", true},
                     {"tFenster", 0.0},
                     {"tonS", nullptr},
                     {"verstrichen", nullptr},
                     {"ladeS", nullptr},
                     {"geraet", "cpu"},
                     {"rang", 0},
                     {"grundKey", "load.na.gpu"},
                     {"klasse", ""},
                     {"taktMs", 2000}}.dump()));
  EXPECT_EQ(gebaut, 0) << "reading the record builds nothing";
}

TEST_F(BrueckeAuslastung, TheDisplayIsBuiltOnceAndTicksOnlyWhileShown) {
  b->setAuslastungAktiv(true);
  b->setAuslastungAktiv(true);
  EXPECT_EQ(gebaut, 1);
  EXPECT_EQ(gemeldet, 2) << "each switch-on shows a fresh record at once";
  EXPECT_TRUE(b->auslastung_takt_laeuft());
  uhr->advance(2000ms);
  uhr->advance(2000ms);
  EXPECT_EQ(gemeldet, 4);

  b->setAuslastungAktiv(false);
  EXPECT_FALSE(b->auslastung_takt_laeuft());
  uhr->advance(10s);
  EXPECT_EQ(gemeldet, 4);
  b->setAuslastungAktiv(true);
  EXPECT_EQ(gebaut, 1) << "source and monitor are kept";
  EXPECT_EQ(gemeldet, 5);
  uhr->advance(1999ms);
  EXPECT_EQ(gemeldet, 5) << "a switch-on starts the interval anew";
  uhr->advance(1ms);
  EXPECT_EQ(gemeldet, 6);
}

TEST_F(BrueckeAuslastung, AMonitorThatCannotBeMadeLeavesASourceThatShowsGaps) {
  for (bool wirft : {true, false}) {
    SCOPED_TRACE(wirft);
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b->set_auslastung_monitor_bau([wirft]() -> std::shared_ptr<monitor::ResourceMonitor> {
      if (wirft) throw std::runtime_error("own process cannot be opened");
      return nullptr;
    });
    b->setAuslastungAktiv(true);
    EXPECT_TRUE(b->auslastung_takt_laeuft());
    EXPECT_EQ(b->auslastung_monitor(), nullptr);
    const Json s = stand();
    EXPECT_TRUE(s["messluecke"]);
    EXPECT_EQ(s["mess"], Json::object());
    EXPECT_TRUE(s["gpuVorhanden"].is_null()) << "the source's record, not the one before the switch-on";
    EXPECT_EQ(s["geraet"], "cpu");
  }
}

// The bridge's clock: a load and a recognition run, from the states the
// controller reports; repeated states keep their first moment.
TEST_F(BrueckeAuslastung, TheStatesBecomeRunningTimesOnTheBridgesClock) {
  b->setAuslastungAktiv(true);
  gemeldet = 0;
  struct Schritt {
    const char* zustand;
    std::optional<double> ton_s;
    std::chrono::milliseconds danach;
    Json lade_s, ton, verstrichen;
    bool bereit;
  };
  for (const Schritt& s : {
           Schritt{"loading", std::nullopt, 0ms, 0.0, nullptr, nullptr, false},
           // 1.25 s: a tie, to the even digit.
           Schritt{"loading", std::nullopt, 1250ms, 1.2, nullptr, nullptr, false},
           Schritt{"transcribing", 12.0, 0ms, nullptr, 12.0, 0.0, true},
           Schritt{"transcribing", 99.0, 3040ms, nullptr, 12.0, 3.0, true},
           Schritt{"idle", std::nullopt, 0ms, nullptr, nullptr, nullptr, true},
           Schritt{"transcribing", std::nullopt, 400s, nullptr, nullptr, 400.0, true},
       }) {
    SCOPED_TRACE(s.zustand);
    const int vorher = gemeldet;
    b->melde_auslastung_zustand(s.zustand, s.ton_s);
    EXPECT_EQ(gemeldet, vorher + 1) << "every report shows at once";
    uhr->schedule_after(s.danach, [] {});
    uhr->advance(s.danach);
    const Json st = stand();
    EXPECT_EQ(st["ladeS"], s.lade_s);
    EXPECT_EQ(st["tonS"], s.ton);
    EXPECT_EQ(st["verstrichen"], s.verstrichen);
    EXPECT_EQ(st["serverBereit"], s.bereit);
    EXPECT_EQ(st["rang"], s.bereit ? 0 : 1);
  }
  // A run of unknown length never claims a long dictation.
  EXPECT_NE(stand()["rang"], 7);
}

// The monitor takes the card's idle load only while the program itself
// does not compute: the bridge tells it from the reported states and from
// the direct reports.
TEST_F(BrueckeAuslastung, TheIdleGraphicsLoadIsTakenOnlyWhileNothingComputes) {
  cfg->set("backend", "whispercpp");
  gpu_last = 80.0;  // busy with other work
  messen();
  Json s = stand();
  EXPECT_EQ(s["gpuLeerlauf"], 80.0);
  EXPECT_EQ(s["geraet"], "gpu");

  gpu_last = 90.0;
  b->melde_auslastung_zustand("transcribing", 20.0);
  messen();
  s = stand();
  EXPECT_EQ(s["gpu_pct"], 90.0);
  EXPECT_EQ(s["gpuLeerlauf"], 80.0) << "its own run is no other work";
  EXPECT_EQ(s["rang"], 5) << "the card was busy with other work before";

  b->melde_auslastung_zustand("idle", std::nullopt);
  b->melde_auslastung_modell(4.0);
  gpu_last = 60.0;
  messen();
  EXPECT_EQ(b->auslastung_monitor()->stand()->gpu_leerlauf, 80.0) << "a model load reported directly computes";
  s = stand();
  EXPECT_TRUE(s["ladeS"].is_null()) << "the catch-up puts the reported states back";
  messen();
  EXPECT_EQ(stand()["gpuLeerlauf"], 60.0);
}

TEST_F(BrueckeAuslastung, TheRecordReachesQmlWithItsNulls) {
  b->setAuslastungAktiv(true);
  const QVariant roh = b->property("auslastung");
  QJSEngine js;
  const QJSValue wert = js.toScriptValue(roh);
  EXPECT_TRUE(wert.property("tonS").isNull());
  EXPECT_TRUE(wert.property("ladeS").isNull());
  EXPECT_TRUE(wert.property("vramProzess").isNull()) << "no way to the card's own memory here";
  EXPECT_TRUE(wert.property("serverBereit").isBool());
  EXPECT_EQ(wert.property("taktMs").toInt(), 2000);
  EXPECT_TRUE(wert.property("mess").isObject());
  EXPECT_TRUE(wert.property("verlauf").isArray());
}

TEST_F(BrueckeAuslastung, TheTileKeepsAtLeastOneAllowedDeviceAndItsExpandedState) {
  struct Fall {
    QVariantList wahl;
    Json gespeichert;
  };
  cfg->set("auslastung_geraete", Json::array({"gpu"}));
  for (const Fall& f : {Fall{{"gpu", "cpu", "gpu"}, Json::array({"cpu", "gpu"})},
                        Fall{{}, Json::array({"cpu", "gpu"})},
                        Fall{{"npu", 3}, Json::array({"cpu", "gpu"})},
                        Fall{{"gpu"}, Json::array({"gpu"})}}) {
    b->setAuslastungGeraeteWahl(f.wahl);
    EXPECT_EQ(cfg->get("auslastung_geraete"), f.gespeichert);
    EXPECT_EQ(fenster::qml_json(b->auslastungGeraeteWahl()), f.gespeichert);
  }
  cfg->set("auslastung_geraete", "cpu");
  EXPECT_EQ(fenster::qml_json(b->auslastungGeraeteWahl()), Json::array()) << "a single text is no list";
  cfg->set("auslastung_geraete", Json::array({"gpu", "ram", "cpu"}));
  EXPECT_EQ(fenster::qml_json(b->auslastungGeraeteWahl()), Json::array({"gpu", "cpu"})) << "stored order, unknown names out";

  EXPECT_EQ(b->auslastungAusgefahren(), QVariant(false));
  b->setAuslastungAusgefahren(true);
  EXPECT_EQ(cfg->get("auslastung_ausgefahren"), true);
  EXPECT_EQ(b->auslastungAusgefahren(), QVariant(true));
  EXPECT_EQ(gemeldet, 0) << "the choices announce nothing";
}

}  // namespace
}  // namespace quorvel::start
