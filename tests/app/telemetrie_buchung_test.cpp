// The performance bookings of the dictation roads: the recording's pinned
// tracker, a settings change that brings a new one, the operating values
// reaching the cross-check and the live-computing gate, and the interface told
// when the program itself changed live pre-recognition.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "app/fenster/wartebalken.h"
#include "controller_fixture.h"
#include "models/asr_policy.h"
#include "models/perf_governor.h"
#include "models/perf_tracker.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


class TelemetrieBuchung : public testing_ctl::ControllerFixture {
 protected:
  void starten(const Json& werte = Json::object()) {
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    c = bauen(std::move(cfg));
    QObject::connect(c->window()->backend(), &fenster::Hauptbruecke::mitlaufStandChanged,
                     [this](const QVariant& stand) { staende.push_back(stand.toMap()); });
  }
  Json einstellungen() { return c->config().kopie(); }

  std::unique_ptr<controller::Controller> c;
  std::vector<QVariantMap> staende;
};

TEST_F(TelemetrieBuchung, ADictationBooksIntoTheTrackerPinnedAtItsRecordingStart) {
  starten({{"beam_size", 5}});
  const auto erster = c->perf();
  ASSERT_TRUE(erster);
  EXPECT_EQ(erster->path(), asr_policy::perf_path(c->config()));
  EXPECT_EQ(erster->snapshot()["messkontext"], telemetry::context_key(c->config()))
      << "bound at construction";
  EXPECT_EQ(c->_messbuch(), erster) << "nothing pinned yet";

  c->_messkontext_binden();
  Json anders = einstellungen();
  anders["beam_size"] = 3;
  c->_perf_datei_abgleichen(config::ObjektQuelle(anders));
  const auto zweiter = c->perf();
  ASSERT_NE(zweiter, erster) << "another measurement file, another tracker";
  EXPECT_EQ(zweiter->path(), asr_policy::perf_path(config::ObjektQuelle(anders)));
  c->_perf_datei_abgleichen(config::ObjektQuelle(anders));
  EXPECT_EQ(c->perf(), zweiter) << "the same file keeps its tracker";

  c->_verbuche_diktat(4.2, 1);
  c->_verbuche_gesamt(2.0, "");
  c->_verbuche_fehlschlag();
  const Json alt = erster->snapshot();
  EXPECT_EQ(alt["verlauf"], Json({4.2}));
  EXPECT_EQ(alt["codes"], Json({"D-000"}));
  EXPECT_EQ(alt["errors"], 0);
  const Json neu = zweiter->snapshot();
  EXPECT_EQ(neu["n_samples"], 0);
  EXPECT_EQ(neu["errors"], 1) << "a failure is booked on the controller's tracker";

  c->config().set("beam_size", 3);
  c->_messkontext_binden();
  EXPECT_EQ(c->aufnahme_perf(), zweiter) << "the next recording pins the new one";
  EXPECT_EQ(zweiter->snapshot()["messkontext"], telemetry::context_key(c->config()));
}

TEST_F(TelemetrieBuchung, TheBookedWindowTimesReachTheCrossCheckAndTheLiveGate) {
  starten({{"t_fenster_s", 0.0}, {"adaptive_mode", "off"}});
  c->_messkontext_binden();
  // Compute seconds against started windows: 1.5 s for one window, 3.0 s
  // for a 45-second recording's two.
  c->_verbuche_diktat(1.5, 1);
  c->_verbuche_diktat(3.0, 2);
  EXPECT_EQ(c->_mitlauf_t_fenster(), 0.0) << "two dictations do not open the gate";
  c->_maybe_adapt();
  EXPECT_EQ(c->config().get("t_fenster_s", 0.0), 0.0);
  c->_verbuche_diktat(-1.0, 1);  // ignored
  c->_verbuche_diktat(1.5, 0);
  EXPECT_EQ(c->_mitlauf_t_fenster(), 1.5);
  c->_maybe_adapt();
  EXPECT_EQ(c->config().get("t_fenster_s", 0.0), 1.5);
  EXPECT_EQ(c->config().get("bench_status", ""), "betrieb");
  EXPECT_NE(log().find("perf: nie eingemessen - Betrieb gilt: 1.50s je Fenster aus 3 Diktaten"), std::string::npos)
      << log();
}

TEST_F(TelemetrieBuchung, TheWaitingBarExpectsWhatThisMachineMeasured) {
  starten();
  const auto erwartet = [&] {
    fenster::BalkenOptionen o;
    o.warte = [](double) { return true; };
    fenster::Wartebalken scope(*c, 10.0, std::move(o));
    return scope.balken().erwartet();
  };
  EXPECT_DOUBLE_EQ(erwartet(), fenster::BALKEN_VORGABE_FENSTER_S) << "nothing measured yet";
  c->_verbuche_diktat(8.0, 1);
  EXPECT_DOUBLE_EQ(erwartet(), 8.0);
}

// The governor's patch is the whole tuning state: taking the preview away
// leaves the measurement of model and beam width standing.
TEST_F(TelemetrieBuchung, OnlyAnotherModelEngineOrBeamWidthMakesTheMeasurementStale) {
  starten({{"bench_status", "ok"}, {"beam_size", 5}, {"model_size", ""}, {"live_preview", true}});
  // The governor hands over the lever it moves, the banner the same patch.
  c->_apply_perf_patch({{"live_preview", false}});
  EXPECT_EQ(c->config().get("live_preview", true), false);
  EXPECT_EQ(c->config().get("bench_status", ""), "ok");
  c->_apply_perf_patch({{"beam_size", 5}, {"model_size", ""}});
  EXPECT_EQ(c->config().get("bench_status", ""), "ok") << "the same model and beam width";
  c->_apply_perf_patch({{"beam_size", 3}});
  EXPECT_EQ(c->config().get("bench_status", ""), "veraltet");
}

TEST_F(TelemetrieBuchung, ASavedSettingsChangeNamingAnotherFileBringsANewTracker) {
  starten({{"beam_size", 5}});
  const auto erster = c->perf();
  c->_apply_settings(einstellungen());
  EXPECT_EQ(c->perf(), erster);
  c->config().set("beam_size", 4);
  c->_apply_settings(einstellungen());
  EXPECT_NE(c->perf(), erster);
  EXPECT_EQ(c->perf()->path(), asr_policy::perf_path(c->config()));
}

TEST_F(TelemetrieBuchung, ThePageLearnsWhenTheProgramChangedLivePreRecognition) {
  starten({{"mitlaufen", false}, {"mitlaufen_gedrosselt", false}, {"mitlauf_wunsch", "an"}});
  c->_mitlauf_stand_melden();
  ASSERT_EQ(staende.size(), 1u);
  EXPECT_EQ(staende[0], (QVariantMap{{"mitlaufen", false},
                                     {"mitlaufen_gedrosselt", false},
                                     {"mitlauf_gedrosselt_grund", ""},
                                     {"mitlauf_wunsch", "an"}}));

  staende.clear();
  c->_apply_perf_patch({{"live_preview", false}});
  EXPECT_TRUE(staende.empty()) << "the throttle did not change";
  c->_apply_perf_patch({{"mitlaufen_gedrosselt", true}, {"mitlauf_gedrosselt_grund", "langsam"}});
  ASSERT_EQ(staende.size(), 1u);
  EXPECT_EQ(staende[0]["mitlaufen_gedrosselt"], true);
  EXPECT_EQ(staende[0]["mitlauf_gedrosselt_grund"], "langsam");

  staende.clear();
  c->_mitlauf_tonsperre("perf.reason.mitlauf_overflow");
  EXPECT_EQ(staende.size(), 1u) << "the audio-disturbance brake tells it too";
}

TEST_F(TelemetrieBuchung, WithoutAStoredSwitchThePageSeesLivePreRecognitionOn) {
  fenster::Hauptbruecke bruecke;
  std::vector<QVariantMap> gesehen;
  QObject::connect(&bruecke, &fenster::Hauptbruecke::mitlaufStandChanged,
                   [&](const QVariant& stand) { gesehen.push_back(stand.toMap()); });
  bruecke.meldeMitlaufStand();
  EXPECT_TRUE(gesehen.empty()) << "nothing to read from";
  bruecke.set_settings_reader([] { return Json{{"mitlaufen", nullptr}, {"mitlauf_gedrosselt_grund", nullptr}}; });
  bruecke.meldeMitlaufStand();
  bruecke.set_settings_reader([]() -> Json { throw std::runtime_error("weg"); });
  bruecke.meldeMitlaufStand();
  ASSERT_EQ(gesehen.size(), 1u);
  EXPECT_EQ(gesehen[0]["mitlaufen"], true);
  EXPECT_EQ(gesehen[0]["mitlauf_gedrosselt_grund"], "");
}

}  // namespace
}  // namespace quorvel::start
