#include <gtest/gtest.h>

#include "app/verdrahtung/nachbarn.h"
#include "beenden_fixture.h"
#include "models/asr_policy.h"
#include "overlays/pill/pill.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


using ::quorvel::testing::warte_bis;

class Einstellungen : public testing_beenden::BeendenFixture {
 protected:
  void SetUp() override {
    BeendenFixture::SetUp();
    b.verwaltung.preload_model = [this](controller::Controller&) { ++preloads; };
    verdrahtung::nachbarn::alle().oberflaeche.theme_apply = [this](QApplication&, const std::string& name,
                                                      const std::string& akzent) {
      themen.push_back(name + "|" + akzent);
    };
    starten();
    // Construction's own load is not the exchange's.
    preloads = 0;
  }
  // Every exchange worker has ended once the controller is gone.
  void ende() { c.reset(); }

  std::atomic<int> preloads{0};
  std::vector<std::string> themen;
};

TEST_F(Einstellungen, AnUnchangedEngineStaysAndOnlyTheSetupWindowHoldsTheNoticeBack) {
  fenster::Hauptbruecke* bruecke = c->window()->backend();
  bruecke->set_engine_ready(false);
  const auto engine = c->engine();
  // The window's save signal reaches the application.
  Q_EMIT c->window()->settings_saved(als_map(daten()));
  EXPECT_EQ(c->engine(), engine);
  EXPECT_EQ(c->engine_gen(), 0);
  EXPECT_TRUE(bruecke->engine_ready());
  EXPECT_EQ(hinweise("main.settings_applied"), 1u);

  welcome()->show();
  c->_apply_settings(daten());
  EXPECT_EQ(hinweise("main.settings_applied"), 1u);
  welcome()->hide();
  c->_apply_settings(daten());
  EXPECT_EQ(hinweise("main.settings_applied"), 2u);
  EXPECT_EQ(gebaut().size(), 1u);
}

// The scenario of a save while a dictation is being recognised: the run
// keeps its injector and its engine; the injector follows at the run's end,
// the engine once the recognition lock is free, each exactly once.
TEST_F(Einstellungen, ASaveDuringARecognitionIsAppliedOnceAfterIt) {
  const auto injektor = c->text_injector();
  const std::string id = c->engine_id();
  c->lage().busy = true;
  auto erkennung = c->infer_lock().vorrang();
  c->_apply_settings(daten({{"backend", "cpu"}, {"inject_strict", true}}));
  EXPECT_EQ(c->text_injector(), injektor);
  ASSERT_NE(c->pending_injector(), nullptr);
  EXPECT_TRUE(c->pending_injector()->strikt);
  EXPECT_EQ(c->engine_gen(), 1);

  // The run ends: the waiting injector is current at once, not at the next run.
  c->_busy_beenden();
  EXPECT_EQ(c->pending_injector(), nullptr);
  EXPECT_TRUE(c->text_injector()->strikt);

  // Built once idle, but not exchanged while the recognition holds the lock.
  ASSERT_TRUE(warte_bis([&] { return spur_von("cpu") != nullptr; }));
  EXPECT_EQ(aktuelles_backend(), "whispercpp");
  erkennung.freigeben();
  ASSERT_TRUE(warte_bis([&] { return preloads.load() == 1; }));
  EXPECT_EQ(aktuelles_backend(), "cpu");
  EXPECT_FALSE(c->asr_transition());
  EXPECT_NE(c->engine_id(), id);
  EXPECT_EQ(spur_von("whispercpp")->stops, 1);
  EXPECT_EQ(spur_von("cpu")->stops, 0);
  ende();
  EXPECT_EQ(gebaut().size(), 2u);
  EXPECT_EQ(preloads, 1);
}

TEST_F(Einstellungen, OfTwoQuickSavesOnlyTheLastEngineSurvives) {
  c->lage().busy = true;
  c->_apply_settings(daten({{"backend", "cpu"}}));
  c->_apply_settings(daten({{"backend", "parakeet"}}));
  EXPECT_EQ(c->engine_gen(), 2);
  c->_busy_beenden();
  ASSERT_TRUE(warte_bis([&] { return preloads.load() == 1; }));
  EXPECT_EQ(aktuelles_backend(), "parakeet");
  ende();
  // The first request ended while it waited, or stopped what it had built.
  if (auto erste = spur_von("cpu")) {
    EXPECT_EQ(erste->stops, 1);
  }
  EXPECT_EQ(spur_von("parakeet")->stops, 0);
  EXPECT_EQ(preloads, 1);
}

TEST_F(Einstellungen, AFailedBuildKeepsTheOldEngineAndTheNextSaveTriesAgain) {
  fenster::Hauptbruecke* bruecke = c->window()->backend();
  bruecke->set_engine_ready(false);
  const std::string id = c->engine_id();
  {
    std::lock_guard l(m);
    bau_scheitert = "cpu";
  }
  c->_apply_settings(daten({{"backend", "cpu"}}));
  ASSERT_TRUE(warte_bis([&] {
    QCoreApplication::processEvents();
    return bruecke->engine_ready();
  }));
  EXPECT_EQ(aktuelles_backend(), "whispercpp");
  EXPECT_EQ(c->engine_id(), id);
  EXPECT_EQ(spur_von("whispercpp")->stops, 0);
  {
    std::lock_guard l(m);
    bau_scheitert = "-";
  }
  c->_apply_settings(daten({{"backend", "cpu"}}));
  ASSERT_TRUE(warte_bis([&] { return preloads.load() == 1; }));
  EXPECT_EQ(aktuelles_backend(), "cpu");
}

TEST_F(Einstellungen, ALoadThatFailsAfterTheExchangeIsLoggedAndTheProgramGoesOn) {
  std::atomic<bool> scheitern{false};
  b.verwaltung.preload_model = [&](controller::Controller&) {
    if (scheitern) throw std::runtime_error("laden");
  };
  c = bauen();
  scheitern = true;
  c->_apply_settings(daten({{"backend", "cpu"}}));
  ASSERT_TRUE(warte_bis([&] { return ::quorvel::testing::vorkommen(log(), "] engine_tausch: ") == 1; }));
  EXPECT_EQ(aktuelles_backend(), "cpu");
  EXPECT_FALSE(c->asr_transition());
}

// Saves while an engine transition runs end in one application of the
// latest settings, 150 ms after the transition.
TEST_F(Einstellungen, SavesDuringATransitionAreAppliedOnceAfterIt) {
  std::atomic<bool> halten{true}, im_stop{false};
  {
    std::lock_guard l(m);
    beim_stop = [&] {
      im_stop = true;
      while (halten) std::this_thread::yield();
    };
  }
  c->_apply_settings(daten({{"backend", "cpu"}}));
  // The old engine is being stopped: the transition runs.
  ASSERT_TRUE(warte_bis([&] { return im_stop.load(); }));
  ASSERT_TRUE(c->asr_transition());
  const auto vorher = hinweise("main.settings_applied");
  const auto themen_vorher = themen.size();
  c->config().set("theme", "light");
  c->_apply_settings(daten({{"theme", "veraltet"}}));
  c->_apply_settings(daten({{"theme", "veraltet"}}));
  EXPECT_EQ(hinweise("main.settings_applied"), vorher);
  {
    std::lock_guard l(m);
    beim_stop = nullptr;
  }
  halten = false;
  ASSERT_TRUE(warte_bis([&] { return !c->asr_transition(); }));
  vor(controller::Controller::ASR_AUFSCHUB_MS - 1);
  EXPECT_EQ(hinweise("main.settings_applied"), vorher);
  vor(1);
  EXPECT_EQ(hinweise("main.settings_applied"), vorher + 1);
  ASSERT_EQ(themen.size(), themen_vorher + 1);
  EXPECT_EQ(themen.back(), "light|");
  vor(1000);
  EXPECT_EQ(hinweise("main.settings_applied"), vorher + 1);
}

TEST_F(Einstellungen, ThemeBeamWidthAndLoadingBarFollowAtOnce) {
  std::vector<std::pair<int, int>> balken;
  QObject::connect(c.get(), &controller::Controller::sig_fortschritt, c.get(),
                   [&](int fertig, int gesamt) { balken.emplace_back(fertig, gesamt); });
  c->config().set("ladebalken_aktiv", false);
  c->_apply_settings(daten({{"theme", "dark"}, {"accent", ""}, {"beam_size", 3}}));
  EXPECT_EQ(spur_von("whispercpp")->beam, 3);
  EXPECT_TRUE(balken.empty());  // no bar shown, nothing to clear
  c->pill().set_progress(2, 5);
  c->_apply_settings(daten({{"theme", "dark"}, {"accent", ""}}));
  EXPECT_EQ(balken, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_FALSE(c->pill().progress());
  c->_apply_settings(daten({{"theme", "dark"}, {"accent", "#ff0000"}}));
  // The first application after start always applies; an unchanged pair never again.
  EXPECT_EQ(themen, (std::vector<std::string>{"dark|", "dark|#ff0000"}));
  EXPECT_EQ(c->engine_gen(), 0);
}

// Shortcuts that cannot be bound end the application at that step, in the
// log and not in the event loop; what came before stays.
TEST_F(Einstellungen, AFailingStepEndsTheApplicationWithALogLine) {
  const auto injektor = c->text_injector();
  c->config().set("ladebalken_aktiv", false);
  c->pill().set_progress(1, 4);
  c->_apply_settings(daten({{"ptt_key", "ctrl+f9"}}));
  EXPECT_FALSE(c->pill().progress());
  EXPECT_EQ(c->text_injector(), injektor);
  EXPECT_EQ(hinweise("main.settings_applied"), 0u);
  EXPECT_EQ(::quorvel::testing::vorkommen(log(), "] apply_settings: "), 1u) << log();
}

TEST_F(Einstellungen, OnlyTheFullProfileResetsMeasurementsOfAnotherSetUp) {
  for (const char* profil : {asr_policy::FULL, asr_policy::LEGACY}) {
    SCOPED_TRACE(profil);
    c->config().set("asr_measurement_key", "alt");
    c->config().set("measured_rtf", 0.5);
    c->config().set("bench_status", "ok");
    const Json d = daten({{"asr_profile", profil}});
    c->_apply_settings(d);
    const bool voll = std::string(profil) == asr_policy::FULL;
    const config::ObjektQuelle q(d);
    EXPECT_EQ(c->config().get("asr_measurement_key", ""), voll ? Json(asr_policy::measurement_key(q)) : Json("alt"));
    EXPECT_EQ(c->config().get("measured_rtf", 0), voll ? Json(0.0) : Json(0.5));
    EXPECT_EQ(c->config().get("bench_status", ""), voll ? Json("") : Json("ok"));
  }
}

TEST_F(Einstellungen, TheDictionaryFollowsSavesAndReloadsOfMaps) {
  const auto vorher = c->dict_data();
  Q_EMIT c->window()->backend()->dictionaryReloaded(Json("keine Zuordnung"));
  EXPECT_EQ(c->dict_data(), vorher);
  EXPECT_EQ(hinweise("dict.saved"), 0u);
  const Json neu = {{"fuer", "für"}};
  Q_EMIT c->window()->backend()->dictionaryReloaded(neu);
  EXPECT_EQ(c->dict_data(), neu);
  EXPECT_EQ(hinweise("dict.saved"), 0u);
  const Json gespeichert = {{"fon", "phon"}};
  Q_EMIT c->window()->dictionary_saved(als_map(gespeichert));
  EXPECT_EQ(c->dict_data(), gespeichert);
  EXPECT_EQ(hinweise("dict.saved"), 1u);
}

}  // namespace
}  // namespace quorvel::start
