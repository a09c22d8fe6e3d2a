// The performance level after each dictation: real operation against the
// set-up measurement, and a level decision applied or offered by mode.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "controller_fixture.h"
#include "models/optimizer.h"
#include "models/perf_governor.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


// A telemetry store whose state the test sets.
class Messbuch final : public telemetry::PerfTracker {
 public:
  Messbuch() : PerfTracker(config::appdata_dir() / "perf-test.json") {}
  Json snapshot() const override { return stand; }
  double last_change_ts() const override { return stempel; }
  void note_change(double ts) override { stempel = ts; }
  Json stand = Json::object();
  double stempel = 0.0;
};

class EnginesLeistung : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    b.verwaltung.telemetrie = [this](const config::Quelle&) { return buch; };
  }
  void starten(const Json& werte = Json::object()) {
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    c = bauen(std::move(cfg));
    QObject::connect(c.get(), &controller::Controller::sig_perf, [this](const QString& d, const Json&, const QString&) {
      richtungen.push_back(d.toStdString());
    });
  }
  static Json messung(int n, double median, long long gesamt = 0) {
    return {{"n_verlauf", n}, {"t_fenster_median", median}, {"n_samples", gesamt}, {"rtf_altstand", 0.5}};
  }
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }

  std::shared_ptr<Messbuch> buch = std::make_shared<Messbuch>();
  std::unique_ptr<controller::Controller> c;
  std::vector<std::string> richtungen;
};

TEST_F(EnginesLeistung, RealOperationWinsWhereTheSetUpMeasurementDisagrees) {
  struct Fall {
    const char* was;
    Json einstellungen;
    Json schnappschuss;
    std::optional<double> neu;  // none: nothing changes
    const char* zeile;
  };
  const std::vector<Fall> faelle{
      {"two values are too few", {{"t_fenster_s", 0.0}}, messung(2, 1.5), std::nullopt, nullptr},
      {"never measured", {{"t_fenster_s", 0.0}}, messung(5, 1.5), 1.5,
       "perf: nie eingemessen - Betrieb gilt: 1.50s je Fenster aus 5 Diktaten"},
      {"within a factor of two", {{"t_fenster_s", 2.0}}, messung(5, 3.9), std::nullopt, nullptr},
      {"beyond a factor of two", {{"t_fenster_s", 2.0}}, messung(5, 4.1), 4.1,
       "perf: Kreuzprobe: Einrichtung 2.00s je Fenster, Betrieb 4.10s - Betrieb gilt"},
      {"implausible, 19 booked", {{"t_fenster_s", 2.0}, {"bench_status", "unplausibel"}}, messung(5, 3.0, 19),
       std::nullopt, nullptr},
      {"implausible, 20 booked", {{"t_fenster_s", 2.0}, {"bench_status", "unplausibel"}}, messung(5, 3.0, 20), 3.0,
       "perf: Einmessung steht auf 'unplausibel' - Betrieb gilt: 3.00s je Fenster aus 5 Diktaten (20 verbucht)"},
      {"no median, only the old factor", {{"t_fenster_s", 0.0}}, messung(5, 0.0), std::nullopt, nullptr},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    starten(f.einstellungen);
    const Json vorher = c->config().get("t_fenster_s", 0.0);
    c->_kreuzprobe(f.schnappschuss);
    auto& cfg = c->config();
    if (f.neu) {
      EXPECT_EQ(cfg.get("t_fenster_s", 0.0), *f.neu);
      EXPECT_EQ(cfg.get("perf_klasse", ""), optimizer::klassifiziere(*f.neu));
      EXPECT_EQ(cfg.get("bench_status", ""), "betrieb");
      EXPECT_NE(log().find(f.zeile), std::string::npos) << log();
    } else {
      EXPECT_EQ(cfg.get("t_fenster_s", 0.0), vorher);
      EXPECT_EQ(log().find("Betrieb gilt"), std::string::npos);
    }
    c.reset();
  }
}

// Off, a fixed level or a pause: the cross-check still runs, nothing else.
TEST_F(EnginesLeistung, WithoutAdaptationOnlyTheCrossCheckRuns) {
  buch->stand = messung(5, 12.5);
  buch->stand["slow_streak"] = 3;
  const Json cpu{{"backend", "faster-whisper"}, {"t_fenster_s", 0.0}};
  for (const char* wie : {"off", "fest", "pause", "auto"}) {
    SCOPED_TRACE(wie);
    richtungen.clear();
    Json werte = cpu;
    werte["adaptive_mode"] = std::string(wie) == "off" ? "off" : "auto";
    werte["perf_level"] = std::string(wie) == "fest" ? "fast" : "auto";
    starten(werte);
    c->lage().paused = std::string(wie) == "pause";
    c->_maybe_adapt();
    QCoreApplication::processEvents();
    const bool an = std::string(wie) == "auto";
    EXPECT_EQ(c->config().get("t_fenster_s", 0.0), 12.5);
    EXPECT_EQ(c->config().get("brimo_vorschlag_grund", ""), an ? "langsam" : "");
    EXPECT_EQ(richtungen, an ? std::vector<std::string>{"down"} : std::vector<std::string>{});
    c.reset();
  }
}

TEST_F(EnginesLeistung, NoDecisionDuringTheCooldownOrWhileStable) {
  buch->stand = messung(5, 12.5);
  buch->stand["slow_streak"] = 3;
  starten({{"adaptive_mode", "auto"}, {"perf_level", "auto"}, {"t_fenster_s", 12.5}});
  buch->stempel = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  c->_maybe_adapt();
  buch->stand["slow_streak"] = 2;
  buch->stempel = 0.0;
  c->_maybe_adapt();
  QCoreApplication::processEvents();
  EXPECT_TRUE(richtungen.empty());
}

TEST_F(EnginesLeistung, TheModeDecidesWhetherADecisionIsAppliedOrOffered) {
  struct Fall {
    const char* modus;
    const char* richtung;
    bool sofort;
  };
  for (const Fall& f : {Fall{"smart", "down", true}, Fall{"smart", "up", false}, Fall{"auto", "up", true},
                        Fall{"auto", "down", true}}) {
    SCOPED_TRACE(std::string(f.modus) + " " + f.richtung);
    starten({{"adaptive_mode", f.modus}, {"beam_size", 5}});
    const Json patch{{"beam_size", 2}};
    c->_on_perf_decision(f.richtung, patch, "perf.reason.test");
    EXPECT_EQ(c->config().get("beam_size", 0), f.sofort ? 2 : 5);
    EXPECT_EQ(bruecke().perf_hint().isEmpty(), f.sofort);
    if (!f.sofort) {
      EXPECT_EQ(bruecke().perf_hint().toStdString(), verdrahtung::nachbarn::alle().oberflaeche.t("perf.reason.test", {}));
      // The banner's button hands the patch back.
      bruecke().applyPerfHint();
      EXPECT_EQ(c->config().get("beam_size", 0), 2);
      EXPECT_TRUE(bruecke().perf_hint().isEmpty());
    }
    c.reset();
  }
}

TEST_F(EnginesLeistung, APatchWritesOnlyItsKeysStampsTheCooldownAndClosesTheBanner) {
  starten({{"bench_status", "ok"}, {"live_preview", true}});
  auto& cfg = c->config();
  bruecke().set_perf_hint("offen", nlohmann::ordered_json{{"x", 1}});
  c->_apply_perf_patch({{"backend", "faster-whisper"}, {"fremd", 1}});
  EXPECT_EQ(cfg.get("backend", ""), "whispercpp") << "the backend itself is never taken over";
  EXPECT_TRUE(cfg.get("fremd", nullptr).is_null());
  EXPECT_EQ(cfg.get("bench_status", ""), "veraltet");
  EXPECT_GT(buch->stempel, 0.0);
  EXPECT_TRUE(bruecke().perf_hint().isEmpty());

  cfg.set("bench_status", "ok");
  buch->stempel = 0.0;
  c->_apply_perf_patch({{"live_preview", false}});
  EXPECT_EQ(cfg.get("live_preview", true), false);
  EXPECT_EQ(cfg.get("bench_status", ""), "ok");
  EXPECT_EQ(config::Config::load()->get("live_preview", true), false) << "saved";

  buch->stempel = 0.0;
  c->_apply_perf_patch(Json::object());
  c->_apply_perf_patch(nullptr);
  EXPECT_EQ(buch->stempel, 0.0) << "an empty patch changes nothing";
}

}  // namespace
}  // namespace quorvel::start
