#include "models/optimizer/jetzt.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "data_folders.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "models/models_catalog.h"

namespace quorvel::optimizer {
namespace {

using Json = nlohmann::ordered_json;
using Ereignisse = std::vector<std::pair<std::string, int>>;

// What one engine went through; kept by the test, since the run ends its
// own engine.
struct Protokoll {
  std::exception_ptr lade_fehler;
  std::vector<double> dauern;  // per call, the last one repeating; 2 s when empty
  std::vector<std::size_t> laengen;
  std::vector<recogniser::Aufruf> aufrufe;
  int gestoppt = 0;
  double load_timeout = 0.0;
};

// An engine whose recognitions take their seconds on the test's clock.
struct MessEngine : recogniser::Recogniser {
  MessEngine(double& uhr, Protokoll& p, bool geladen = false) : geladen_(geladen), uhr_(uhr), p_(p) {}
  std::string kind() const override { return "MessEngine"; }
  bool loaded() const override { return geladen_; }
  void ensure_loaded() override {
    if (p_.lade_fehler) std::rethrow_exception(p_.lade_fehler);
    if (!geladen_) uhr_ += 3.0;
    geladen_ = true;
  }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const recogniser::Aufruf& aufruf) override {
    p_.laengen.push_back(audio.size());
    p_.aufrufe.push_back(aufruf);
    uhr_ += p_.dauern.empty() ? 2.0 : p_.dauern[std::min(p_.laengen.size() - 1, p_.dauern.size() - 1)];
    return {"text", std::nullopt};
  }
  void stop() override { ++p_.gestoppt; }
  void set_load_timeout(double s) override { p_.load_timeout = s; }

 private:
  bool geladen_;
  double& uhr_;
  Protokoll& p_;
};

class OptimizeNow : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
    cfg = frische_config();
  }
  static std::unique_ptr<config::Config> frische_config() {
    return std::make_unique<config::Config>(Json{{"backend", "faster-whisper"}, {"language", "de"},
                                                 {"cpu_threads", 6}, {"beam_size", 3},
                                                 {"t_fenster_s", 9.5}, {"perf_klasse", "D"},
                                                 {"measured_rtf", 0.5}});
  }

  // Everything this PC would answer, made up; the own engine measures 2 s.
  JetztOptionen optionen() {
    JetztOptionen o;
    o.build_engine = [this](const Json& base) -> std::unique_ptr<recogniser::Recogniser> {
      gebaut.push_back(base);
      if (bau_fehler) std::rethrow_exception(bau_fehler);
      protokolle.push_back({.lade_fehler = lade_fehler, .dauern = dauern, .laengen = {}, .aufrufe = {},
                            .gestoppt = 0, .load_timeout = 0.0});
      eigene = &protokolle.back();
      return std::make_unique<MessEngine>(uhr, *eigene);
    };
    o.load_wav = [this](const std::filesystem::path&) {
      if (wav_fehlt) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
      return std::vector<float>(30 * BENCH_SR, 0.0f);
    };
    o.progress = [this](const std::string& phase, int prozent) { ereignisse.emplace_back(phase, prozent); };
    o.modell_da = [this](const Json&) { return modell_da; };
    o.profil = [] {
      return MachineProfile{.gpu_vendor = "none", .gpu_engine = "cpu", .vram_gb = 0.0, .ram_gb = 16.0,
                            .phys_cores = 4, .logical_cores = 8, .gpu_sicher = true};
    };
    o.cpu_frei = [this] { return cpu_frei; };
    o.server_laeuft = [this] { return server_laeuft; };
    o.clock = [this] { return uhr; };
    return o;
  }


 public:
  std::unique_ptr<config::Config> cfg;
  double uhr = 1000.0;
  std::vector<Json> gebaut;
  std::deque<Protokoll> protokolle;
  Protokoll* eigene = nullptr;
  std::exception_ptr bau_fehler, lade_fehler;
  std::vector<double> dauern;
  bool wav_fehlt = false, modell_da = true, cpu_frei = true, server_laeuft = false;
  Ereignisse ereignisse;
};

const Ereignisse ALLE = {{"profile", 10}, {"recommend", 25}, {"load", 45}, {"measure", 75}, {"done", 100}};

TEST_F(OptimizeNow, AModelNotOnDiskIsNotMeasuredAndOnlyTheStatusChanges) {
  modell_da = false;
  const Json patch = optimize_now(*cfg, optionen());
  EXPECT_EQ(ereignisse, (Ereignisse{{"profile", 10}, {"recommend", 25}, {"done", 100}}));
  EXPECT_TRUE(gebaut.empty());
  EXPECT_EQ(patch["bench_status"], "uebersprungen");
  EXPECT_EQ(cfg->get("bench_status"), "uebersprungen");
  EXPECT_EQ(cfg->get("asr_measurement_key"), "");
  EXPECT_EQ(cfg->get("beam_size"), 3);
  EXPECT_EQ(cfg->get("measured_rtf"), 0.5) << "a run that measured nothing leaves the old key";
  EXPECT_EQ(cfg->get("t_fenster_s"), 9.5);
  EXPECT_EQ(patch["tier"], "T4") << "the recommendation stays";
}

TEST_F(OptimizeNow, TheOwnEngineMeasuresTheUsersSetUpAndIsStopped) {
  const Json tier_vorher = cfg->get("tier");
  const Json patch = optimize_now(*cfg, optionen());
  EXPECT_EQ(ereignisse, ALLE);
  ASSERT_EQ(gebaut.size(), 1u);
  EXPECT_EQ(gebaut[0]["cpu_threads"], 6) << "the user's threads over the recommended 4";
  EXPECT_EQ(gebaut[0]["beam_size"], 3);
  ASSERT_NE(eigene, nullptr);
  EXPECT_EQ(eigene->load_timeout, 30.0);
  EXPECT_EQ(eigene->laengen, (std::vector<std::size_t>{80000, 480000, 480000, 480000})) << "warm-up, three runs";
  EXPECT_EQ(eigene->aufrufe[1].language, "de");
  EXPECT_EQ(eigene->aufrufe[1].beam_size, 3);
  EXPECT_TRUE(eigene->aufrufe[1].vad);
  EXPECT_EQ(eigene->gestoppt, 1);

  EXPECT_EQ(patch["bench_status"], "ok");
  EXPECT_EQ(patch["t_fenster_s"], 2.0);
  EXPECT_EQ(patch["t_laden_s"], 3.0);
  EXPECT_EQ(patch["perf_klasse"], "B");
  EXPECT_EQ(patch["cpu_threads"], 6);
  EXPECT_EQ(patch["measured_rtf"], 0.0);
  EXPECT_FALSE(patch["asr_model_name"].get<std::string>().empty());
  for (const char* key : MESSWERT_KEYS) EXPECT_EQ(cfg->get(key), patch[key]) << key;
  EXPECT_EQ(patch["asr_measurement_key"].get<std::string>().size(), 64u);
  EXPECT_EQ(cfg->get("tier"), tier_vorher) << "only the measured values reach the settings";
}

TEST_F(OptimizeNow, AMatchingRunningEngineIsBorrowedAndNeverStopped) {
  Protokoll laufend;
  auto geteilt = std::make_shared<MessEngine>(uhr, laufend, true);
  Json gefragt;
  JetztOptionen o = optionen();
  o.vorhandene_engine = [&](const Json& base) -> std::shared_ptr<recogniser::Recogniser> {
    gefragt = base;
    return geteilt;
  };
  const Json patch = optimize_now(*cfg, o);
  EXPECT_TRUE(gebaut.empty());
  EXPECT_EQ(gefragt["cpu_threads"], 6);
  EXPECT_EQ(laufend.laengen.size(), 4u);
  EXPECT_EQ(laufend.gestoppt, 0);
  EXPECT_EQ(patch["bench_status"], "ok");
  EXPECT_FALSE(patch.contains("t_laden_s")) << "a loaded engine takes no load time";

  o.vorhandene_engine = [](const Json&) -> std::shared_ptr<recogniser::Recogniser> {
    throw std::runtime_error("kaputt");
  };
  optimize_now(*cfg, o);
  EXPECT_EQ(gebaut.size(), 1u) << "a failing lookup builds an own engine";
}

TEST_F(OptimizeNow, ARunningServerWithoutABorrowableEngineSkipsAfterTheLoadEvent) {
  cfg->set("backend", "whispercpp");
  cfg->set("asr_profile", "legacy");
  server_laeuft = true;
  const Json patch = optimize_now(*cfg, optionen());
  EXPECT_EQ(ereignisse, (Ereignisse{{"profile", 10}, {"recommend", 25}, {"load", 45}, {"done", 100}}));
  EXPECT_TRUE(gebaut.empty());
  EXPECT_EQ(patch["bench_status"], "uebersprungen");
  EXPECT_EQ(cfg->get("measured_rtf"), 0.5);
}

TEST_F(OptimizeNow, AFailingProgressCallbackChangesNothing) {
  const Json mit = optimize_now(*cfg, optionen());
  JetztOptionen o = optionen();
  o.progress = [](const std::string&, int) { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(optimize_now(*cfg, o), mit);
  o.progress = {};
  EXPECT_EQ(optimize_now(*cfg, o), mit);
}

TEST_F(OptimizeNow, AFailingEnginePhaseKeepsTheRecommendation) {
  struct Fall {
    const char* name;
    std::function<void(OptimizeNow&)> stoeren;
    const char* status;
    bool gestoppt;
  };
  const std::vector<Fall> faelle = {
      {"measuring file missing", [](OptimizeNow& t) { t.wav_fehlt = true; }, "fehler", true},
      {"engine build fails",
       [](OptimizeNow& t) { t.bau_fehler = std::make_exception_ptr(std::runtime_error("bau")); }, "fehler", false},
      {"model load fails",
       [](OptimizeNow& t) { t.lade_fehler = std::make_exception_ptr(std::runtime_error("laden")); }, "fehler", true},
      {"Vulkan unusable",
       [](OptimizeNow& t) { t.lade_fehler = std::make_exception_ptr(ladepruefung::VulkanUntauglich({"vkX"})); },
       "uebersprungen", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    cfg = frische_config();
    ereignisse.clear();
    eigene = nullptr;
    bau_fehler = lade_fehler = nullptr;
    wav_fehlt = false;
    f.stoeren(*this);
    const Json patch = optimize_now(*cfg, optionen());
    EXPECT_EQ(patch["bench_status"], f.status);
    EXPECT_EQ(patch["tier"], "T4");
    EXPECT_EQ(patch["live_preview"], true);
    EXPECT_EQ(cfg->get("measured_rtf"), 0.0);
    EXPECT_EQ(cfg->get("asr_measurement_key"), "");
    EXPECT_EQ(cfg->get("t_fenster_s"), 9.5) << "no stale number is replaced by an invented one";
    EXPECT_EQ(cfg->get("perf_klasse"), "D");
    EXPECT_EQ(eigene != nullptr && eigene->gestoppt == 1, f.gestoppt);
    EXPECT_EQ(ereignisse.back(), (std::pair<std::string, int>{"done", 100}));
    if (std::string(f.name) == "measuring file missing") {
      EXPECT_EQ(ereignisse, ALLE);
    }
  }
}

TEST_F(OptimizeNow, AStopRequestEndsTheRunAtItsNextStepAndWritesNothing) {
  for (const char* bei : {"load", "measure"}) {
    SCOPED_TRACE(bei);
    cfg = frische_config();
    eigene = nullptr;
    std::stop_source quelle;
    JetztOptionen o = optionen();
    o.stopp = quelle.get_token();
    o.progress = [&](const std::string& phase, int) {
      if (phase == bei) quelle.request_stop();
    };
    EXPECT_THROW(optimize_now(*cfg, o), Angehalten);
    EXPECT_EQ(cfg->get("measured_rtf"), 0.5);
    EXPECT_EQ(cfg->get("bench_status"), frische_config()->get("bench_status"));
    if (std::string(bei) == "load") {
      EXPECT_EQ(eigene, nullptr) << "no engine is built any more";
    } else {
      ASSERT_NE(eigene, nullptr);
      EXPECT_TRUE(eigene->laengen.empty()) << "no recognition after the request";
      EXPECT_EQ(eigene->gestoppt, 1);
    }
  }
}

TEST_F(OptimizeNow, AnImplausibleSeriesIsRepeatedOnceWithoutWarmUp) {
  dauern = {0.1};  // far below what large-v3 can do
  Json patch = optimize_now(*cfg, optionen());
  EXPECT_EQ(eigene->laengen.size(), 7u) << "warm-up, three runs, three more";
  EXPECT_EQ(eigene->laengen[4], 480000u);
  EXPECT_EQ(patch["bench_status"], "unplausibel") << "the second result stands";
  EXPECT_FALSE(patch.contains("t_fenster_s"));
  EXPECT_EQ(cfg->get("t_fenster_s"), 9.5);
  EXPECT_EQ(cfg->get("asr_measurement_key"), "");

  dauern = {1.0, 0.1, 2.0};  // one fast outlier: the median holds, the spread tells
  patch = optimize_now(*cfg, optionen());
  EXPECT_EQ(patch["bench_status"], "unruhig") << "the spread is judged as usual";
}

TEST_F(OptimizeNow, ABusyProcessorMarksOnlyACleanResult) {
  cpu_frei = false;
  EXPECT_EQ(optimize_now(*cfg, optionen())["bench_status"], "unruhig");
  EXPECT_EQ(cfg->get("asr_measurement_key").get<std::string>().size(), 64u) << "unruhig still carries a decision";
  dauern = {0.1};
  EXPECT_EQ(optimize_now(*cfg, optionen())["bench_status"], "unplausibel");
}

TEST_F(OptimizeNow, AutomaticLanguageIsEachEnginesOwnForm) {
  for (const char* backend : {"whispercpp", "faster-whisper"}) {
    SCOPED_TRACE(backend);
    Json einstellungen = {{"backend", backend}, {"asr_profile", "legacy"}, {"language", " AuTo "}};
    optimize_now(einstellungen, optionen());
    ASSERT_NE(eigene, nullptr);
    EXPECT_EQ(eigene->aufrufe.back().language,
              std::string(backend) == "whispercpp" ? std::optional<std::string>("auto") : std::nullopt);
    EXPECT_EQ(einstellungen["bench_status"], "ok") << "a plain settings object takes the values";
    EXPECT_EQ(einstellungen["measured_rtf"], 0.0);
  }
}

TEST_F(OptimizeNow, OnlyAPositiveUserThreadCountOverridesAndAMissingVariantFollowsASureProfile) {
  for (const Json& threads : {Json(6), Json(), Json(0), Json("viele"), Json(""), Json(-2)}) {
    SCOPED_TRACE(threads.dump());
    Json einstellungen = {{"backend", "faster-whisper"}, {"asr_profile", "legacy"}, {"language", "de"}};
    if (!threads.is_null()) einstellungen["cpu_threads"] = threads;
    const Json patch = optimize_now(einstellungen, optionen());
    EXPECT_EQ(patch["cpu_threads"], threads == Json(6) ? 6 : 4) << "4 is the recommendation for 4 cores, 8 threads";
    EXPECT_EQ(patch["engine_variant"], "cpu");
  }
}

}  // namespace
}  // namespace quorvel::optimizer
