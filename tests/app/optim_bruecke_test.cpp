// The main window's re-optimise action: the measurement on a side thread of
// the controller, its settings persisted and saved, the waiting display
// bounded by a watchdog on the virtual clock; and the re-benchmark after a
// change of computer.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"
#include "models/optimizer/jetzt.h"
#include "optim_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


using Ereignisse = std::vector<std::pair<std::string, int>>;

class OptimBruecke : public testing_ctl::OptimFixture {
 protected:
  fenster::Hauptbruecke& bruecke() { return *c->window()->backend(); }
  // What a fresh start reads back from disk.
  static Json gespeichert() { return config::Config::load()->kopie(); }
  std::unique_ptr<controller::Controller> c;
};

TEST_F(OptimBruecke, TheActionMeasuresOnTheIdleRunningEngineOrAnOwnOnePersistsThePatchAndSaves) {
  auto cfg = messbar();
  cfg->set("gpu_fallback_grund", "vulkan_start");
  c = bauen(std::move(cfg));
  mithoeren(bruecke());
  const int vorher = gebaute();

  bruecke().reoptimize();
  EXPECT_TRUE(bruecke().optimizing());
  ASSERT_TRUE(bis([&] { return fertig == 1; }));

  EXPECT_EQ(ereignisse, (Ereignisse{{"start", 0}, {"profile", 10}, {"recommend", 25}, {"load", 45},
                                    {"measure", 75}, {"done", 100}}));
  EXPECT_TRUE(fehler.empty());
  EXPECT_FALSE(bruecke().optimizing());
  EXPECT_EQ(gebaute(), vorher) << "the idle running engine of the same identity is lent";
  ASSERT_TRUE(c->engine());
  EXPECT_TRUE(c->engine()->loaded()) << "a lent engine is never stopped";
  const Json patch = bruecke().letzter_patch();
  EXPECT_EQ(patch["tier"], "T4");
  // The silent engine answers at once: no machine does large-v3 that fast.
  EXPECT_EQ(patch["bench_status"], "unplausibel");

  const Json datei = gespeichert();
  for (const char* key : {"tier", "backend", "cpu_threads", "live_preview", "compute_type", "bench_status",
                          "measured_rtf", "asr_measurement_key"}) {
    EXPECT_EQ(datei.value(key, Json()), patch[key]) << key;
  }
  EXPECT_EQ(datei["gpu_fallback_grund"], "");
  EXPECT_FALSE(datei.contains("gpu_weg")) << "advice stays out of the settings";
  EXPECT_FALSE(datei.contains("asr_model_name"));
}

TEST_F(OptimBruecke, AnEngineOfAnotherIdentityIsNotLentAndTheRunBuildsItsOwn) {
  b.verwaltung.engine_identity = [](const config::Quelle&) { return std::string(R"({"andere":1})"); };
  c = bauen(messbar());
  mithoeren(bruecke());
  const int vorher = gebaute();
  bruecke().reoptimize();
  ASSERT_TRUE(bis([&] { return fertig == 1; }));
  EXPECT_EQ(gebaute(), vorher + 1);
  EXPECT_TRUE(c->engine()->loaded()) << "the running engine is left alone";
}

TEST_F(OptimBruecke, OneMeasurementAtATimeAndTheWatchdogOnlyEndsItsOwnWaiting) {
  // No engine to lend: every run builds its own, which the test can hold.
  b.verwaltung.engine_identity = [](const config::Quelle&) { return std::string(R"({"andere":1})"); };
  c = bauen(messbar());
  mithoeren(bruecke());
  const auto starts = [this] {
    return std::count(ereignisse.begin(), ereignisse.end(), std::pair<std::string, int>{"start", 0});
  };
  bruecke().reoptimize();
  ASSERT_TRUE(bis([&] { return fertig == 1; }));
  vor(60000);

  {
    std::lock_guard lock(m);
    halten = true;
  }
  const int vorher = gebaute();
  bruecke().reoptimize();
  ASSERT_TRUE(bis([&] { return gebaute() == vorher + 1; })) << "the second run holds in its engine build";
  bruecke().reoptimize();
  EXPECT_EQ(starts(), 2);

  vor(60000);
  EXPECT_EQ(fertig, 1) << "the first run's watchdog leaves the second run alone";
  EXPECT_TRUE(bruecke().optimizing());
  vor(fenster::Hauptbruecke::OPTIMIZE_WATCHDOG_MS - 60001);
  EXPECT_EQ(fertig, 1);
  vor(1);
  EXPECT_EQ(fertig, 2) << "its own watchdog ends the waiting display";
  EXPECT_FALSE(bruecke().optimizing());
  bruecke().reoptimize();
  EXPECT_EQ(starts(), 2) << "no second engine beside the one still measuring";

  loslassen();
  ASSERT_TRUE(bis([&] { return fertig == 3; }));
  EXPECT_EQ(gespeichert().value("bench_status", Json()), "unplausibel") << "the late result is still stored";
  bruecke().reoptimize();
  EXPECT_EQ(starts(), 3);
  ASSERT_TRUE(bis([&] { return fertig == 4; }));
}

TEST_F(OptimBruecke, AFailedMeasurementIsReportedAndKeepsNoPatch) {
  fenster::Hauptbruecke br;
  mithoeren(br);
  config::Config cfg;
  std::vector<std::thread> faeden;
  const auto eigener_faden = [&](std::function<void(std::stop_token)> arbeit) {
    faeden.emplace_back([arbeit] { arbeit({}); });
    return true;
  };
  br.set_optimierung({.config = &cfg,
                      .messen = [](const auto&, std::stop_token) -> Json { throw std::runtime_error("Profil"); },
                      .im_hintergrund = eigener_faden,
                      .spaeter = {}});
  br.reoptimize();
  const bool gemeldet = bis([&] { return !fehler.empty(); });
  for (auto& f : faeden) f.join();
  faeden.clear();
  ASSERT_TRUE(gemeldet);
  EXPECT_EQ(fehler[0], verdrahtung::nachbarn::alle().oberflaeche.t("common.error", {}));
  EXPECT_EQ(fertig, 0);
  EXPECT_FALSE(br.optimizing());
  EXPECT_EQ(br.letzter_patch(), Json::object());

  // A worker that cannot start fails at once and leaves the action usable.
  br.set_optimierung({.config = &cfg,
                      .messen = [](const auto&, std::stop_token) { return Json::object(); },
                      .im_hintergrund = [](std::function<void(std::stop_token)>) { return false; },
                      .spaeter = {}});
  br.reoptimize();
  EXPECT_EQ(fehler.size(), 2u);
  EXPECT_FALSE(br.optimizing());

  // A measurement cut by the quit reports nothing and stores nothing.
  br.set_optimierung({.config = &cfg,
                      .messen = [](const auto&, std::stop_token) -> Json { throw optimizer::Angehalten{}; },
                      .im_hintergrund = eigener_faden,
                      .spaeter = {}});
  br.reoptimize();
  const bool beendet = bis([&] { return !br.optimizing(); });
  for (auto& f : faeden) f.join();
  ASSERT_TRUE(beendet);
  EXPECT_EQ(fehler.size(), 2u);
  EXPECT_EQ(fertig, 0);
  EXPECT_EQ(cfg.get("bench_status"), config::Config().get("bench_status"));
}

TEST_F(OptimBruecke, APatchKeepsTheParakeetEngineAndOnlyItsOwnKeys) {
  fenster::Hauptbruecke br;
  config::Config cfg;
  cfg.set("backend", "parakeet");
  cfg.set("gpu_fallback_grund", "x");
  br.set_optimierung({.config = &cfg, .messen = {}, .im_hintergrund = {}, .spaeter = {}});
  br._persist_patch({{"backend", "faster-whisper"}, {"tier", "T4"}, {"perf_level", 2}, {"bench_status", "ok"},
                     {"t_fenster_s", 2.5}});
  EXPECT_EQ(cfg.get("backend"), "parakeet");
  EXPECT_EQ(cfg.get("tier"), "T4");
  EXPECT_EQ(cfg.get("t_fenster_s"), 2.5);
  EXPECT_NE(cfg.get("perf_level"), 2);
  EXPECT_EQ(cfg.get("gpu_fallback_grund"), "");
  EXPECT_EQ(gespeichert().value("tier", Json()), "T4") << "saved once";

  cfg.set("backend", "whispercpp");
  br._persist_patch(Json::object());
  EXPECT_EQ(cfg.get("backend"), "whispercpp");
}

TEST_F(OptimBruecke, AChangeOfComputerMeasuresAgainOneAndAHalfSecondsAfterStart) {
  b.verwaltung.reoptimize_after_hw_change = controller::programm_bausteine().verwaltung.reoptimize_after_hw_change;
  for (bool gewechselt : {false, true}) {
    SCOPED_TRACE(gewechselt);
    b.verwaltung.check_hw_change = [gewechselt](config::Config&) { return gewechselt; };
    c = bauen();
    ereignisse.clear();
    fertig = 0;
    mithoeren(bruecke());
    vor(1499);
    EXPECT_TRUE(ereignisse.empty());
    vor(1);
    if (!gewechselt) {
      EXPECT_TRUE(ereignisse.empty());
      vor(fenster::Hauptbruecke::OPTIMIZE_WATCHDOG_MS);
      EXPECT_EQ(fertig, 0);
      c.reset();
      continue;
    }
    ASSERT_TRUE(bis([&] { return fertig == 1; }));
    // The catalogue's model is not on this disk: nothing is downloaded or measured.
    EXPECT_EQ(ereignisse, (Ereignisse{{"start", 0}, {"profile", 10}, {"recommend", 25}, {"done", 100}}));
    EXPECT_EQ(gespeichert().value("bench_status", Json()), "uebersprungen");
    c.reset();
  }
}

// The measured set-up reaches the settings pages and the controller at once,
// as the whole settings map, before the run is reported done; a failed run
// saves nothing.
TEST_F(OptimBruecke, AFinishedRunSavesTheWholeSettingsBeforeItIsDoneAndAFailedOneNothing) {
  fenster::Hauptbruecke br;
  mithoeren(br);
  config::Config cfg;
  cfg.set("ptt_key", "f9");
  br.set_config(&cfg);
  std::vector<std::string> folge;
  std::vector<QVariantMap> gespeicherte;
  QObject::connect(&br, &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap& werte) {
    folge.emplace_back("saved");
    gespeicherte.push_back(werte);
  });
  QVariantMap karte;
  QObject::connect(&br, &fenster::Hauptbruecke::optimizeDone, [&](const QVariant& k) {
    folge.emplace_back("done");
    karte = k.toMap();
  });
  std::vector<std::thread> faeden;
  const auto eigener_faden = [&](std::function<void(std::stop_token)> arbeit) {
    faeden.emplace_back([arbeit] { arbeit({}); });
    return true;
  };
  bool scheitern = false;
  br.set_optimierung({.config = &cfg,
                      .messen = [&scheitern](const auto&, std::stop_token) -> Json {
                        if (scheitern) throw std::runtime_error("Messung");
                        return {{"tier", "T2"}, {"cpu_threads", 6}, {"accuracy_reduced", false}, {"bench_status", "ok"}};
                      },
                      .im_hintergrund = eigener_faden,
                      .spaeter = {}});
  br.reoptimize();
  const bool beendet = bis([&] { return fertig == 1; });
  for (auto& f : faeden) f.join();
  faeden.clear();
  ASSERT_TRUE(beendet);
  EXPECT_EQ(folge, (std::vector<std::string>{"saved", "done"}));
  ASSERT_EQ(gespeicherte.size(), 1u);
  EXPECT_EQ(gespeicherte[0].value("tier").toString(), "T2");
  EXPECT_EQ(gespeicherte[0].value("cpu_threads").toInt(), 6);
  EXPECT_EQ(gespeicherte[0].value("ptt_key").toString(), "f9") << "the whole settings, not the patch";
  EXPECT_EQ(karte.value("tier").toString(), "T2") << "the run ends with the card of its own measurement";
  EXPECT_EQ(karte.value("bench_status").toString(), "ok");
  EXPECT_TRUE(br.perf_hint().isEmpty()) << "the same accuracy needs no word";

  scheitern = true;
  br.reoptimize();
  const bool gemeldet = bis([&] { return !fehler.empty(); });
  for (auto& f : faeden) f.join();
  ASSERT_TRUE(gemeldet);
  EXPECT_EQ(gespeicherte.size(), 1u) << "a failed run saves nothing";
}

// The set-up went on without waiting for its measurement: the run that ends
// later sends no settings while the set-up still shows (the set-up takes
// them at its end), but still reports its card.
TEST_F(OptimBruecke, ARunTheSetUpWentOnWithoutSendsNoSettingsWhileTheSetUpShows) {
  fenster::Hauptbruecke br;
  mithoeren(br);
  config::Config cfg;
  br.set_config(&cfg);
  int gespeichert = 0;
  QObject::connect(&br, &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap&) { ++gespeichert; });
  std::promise<void> los;
  std::shared_future<void> frei = los.get_future().share();
  std::vector<std::thread> faeden;
  br.set_optimierung({.config = &cfg,
                      .messen = [frei](const auto&, std::stop_token) -> Json {
                        frei.wait();
                        return {{"tier", "T2"}, {"bench_status", "ok"}};
                      },
                      .im_hintergrund =
                          [&](std::function<void(std::stop_token)> arbeit) {
                            faeden.emplace_back([arbeit] { arbeit({}); });
                            return true;
                          },
                      .spaeter = {}});
  br.set_onboarding_visible(true);
  br.startOnbOptimize();
  ASSERT_EQ(br._get_onb_opt_phase(), "running");
  br.onboardingOhneMessung();
  ASSERT_TRUE(br.onb_ohne_messung());
  los.set_value();
  const bool beendet = bis([&] { return fertig == 1; });
  for (auto& f : faeden) f.join();
  ASSERT_TRUE(beendet);
  EXPECT_EQ(gespeichert, 0);
}

}  // namespace
}  // namespace quorvel::start
