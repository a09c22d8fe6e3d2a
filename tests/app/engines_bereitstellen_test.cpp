// The engine's files before its load: what is fetched, what is shown, and
// that a path fetched for other settings, or for a loaded engine, never
// lands in the engine.
#include <gtest/gtest.h>

#include "app/engines/engine_fabrik.h"
#include "app/verdrahtung/nachbarn.h"
#include "dictation/engines/whispercpp/engine.h"
#include "engines_fixture.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


namespace dl = downloader;

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

class EnginesBereitstellen : public testing_ctl::EnginesFixture {
 protected:
  void SetUp() override {
    EnginesFixture::SetUp();
    // Each test runs the provisioning itself, on its own thread.
    b.verwaltung.preload_model = [](controller::Controller&) {};
    bauen_engine = [](const config::Quelle&) {
      whispercpp::Optionen o;
      o.exe = "/engine/whisper-server";
      o.model = "/alt/ggml.bin";
      o.pid_datei = false;
      return std::make_unique<whispercpp::WhisperCppEngine>(o);
    };
  }
  std::unique_ptr<config::Config> mit(const Json& werte) {
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : werte.items()) cfg->set(k, v);
    return cfg;
  }
  whispercpp::WhisperCppEngine& gpu() { return dynamic_cast<whispercpp::WhisperCppEngine&>(*c->engine()); }
  // Progress reports of a fetch, each after `vorher` ran.
  void berichte(std::vector<std::pair<std::int64_t, std::int64_t>> liste, std::function<void()> vorher = {}) {
    modell_holen = [liste, vorher](const dl::Progress& p) {
      if (vorher) vorher();
      for (auto [d, t] : liste) p.report(d, t);
    };
  }
  std::string name(const std::string& sprache) {
    const Json daten{{"language", sprache}};
    return asr_policy::entry(config::ObjektQuelle(daten)).name;
  }
};

TEST_F(EnginesBereitstellen, AVerifiedModelOnDiskGoesStraightIntoTheEngine) {
  starten(mit({{"language", "es"}}));
  c->_provision_engine_model();
  EXPECT_TRUE(vorschau.empty());
  EXPECT_EQ(gpu().model(), "/modelle/es.bin");
  EXPECT_EQ(gpu().model_name(), "whisper.cpp (GPU): es.bin");
  EXPECT_EQ(c->engine_id(), app_engines::_engine_identity(c->config()).dump());
  EXPECT_TRUE(schritte().empty());
}

TEST_F(EnginesBereitstellen, AFetchShowsItsProgressAndInstallsTheFile) {
  modell_da = false;
  berichte({{50, 200}, {1999, 2000}, {10, 0}});
  starten(mit({{"language", "es"}}));
  c->_provision_engine_model();
  const std::string n = name("es");
  EXPECT_EQ(vorschau, (std::vector<std::string>{t("main.model.loading", {{"name", n}}),
                                                t("main.model.loading_pct", {{"name", n}, {"pct", "25"}}),
                                                t("main.model.loading_pct", {{"name", n}, {"pct", "99"}}),
                                                t("main.model.ready", {{"name", n}})}));
  EXPECT_EQ(gpu().model(), "/modelle/geholt-es.bin");
}

// A language of the same model group needs the same file; anything else
// stops the download quietly and leaves the engine as it was.
TEST_F(EnginesBereitstellen, ASettingsChangeDuringTheFetchDecidesWhetherItGoesOn) {
  struct Fall {
    const char* was;
    const char* key;
    const char* wert;
    bool weiter;
  };
  for (const Fall& f : {Fall{"same group", "language", "it", true}, Fall{"other group", "language", "fr", false},
                        Fall{"other backend", "backend", "faster-whisper", false}}) {
    SCOPED_TRACE(f.was);
    vorschau.clear();
    modell_da = false;
    berichte({{1, 2}}, [this, f] { c->config().set(f.key, f.wert); });
    starten(mit({{"language", "es"}}));
    EXPECT_NO_THROW(c->_provision_engine_model());
    EXPECT_EQ(gpu().model(), f.weiter ? "/modelle/geholt-es.bin" : "/alt/ggml.bin");
    EXPECT_EQ(vorschau.back() == t("main.model.ready", {{"name", name("es")}}), f.weiter);
    EXPECT_TRUE(fehler.empty());
    c.reset();
  }
}

TEST_F(EnginesBereitstellen, AnOwnModelFileIsUsedUnchangedButTheRuntimeChecksStillRun) {
  modell_da = false;
  laufzeit_fehlt = true;
  starten(mit({{"whispercpp_model", "  /eigen/modell.bin  "}}));
  c->_provision_engine_model();
  EXPECT_EQ(schritte(), (std::vector<std::string>{"laufzeit"}));
  EXPECT_EQ(vorschau, (std::vector<std::string>{t("main.engine.loading"), t("main.engine.ready")}));
}

TEST_F(EnginesBereitstellen, AFailedFetchIsADownloadErrorWithItsReasonAndCause) {
  modell_da = false;
  modell_holen = [](const dl::Progress&) { throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "voll"); };
  starten();
  try {
    c->_provision_engine_model();
    FAIL() << "no error";
  } catch (const dl::DownloadError& e) {
    EXPECT_EQ(e.grund, dl::GRUND_PLATTE_VOLL);
    EXPECT_TRUE(std::string(e.what()).starts_with("std::system_error: voll")) << e.what();
    EXPECT_TRUE(e.ursache);
  }
  EXPECT_EQ(gpu().model(), "/alt/ggml.bin");
}

// The installed runtime needs loader functions this PC lacks: the processor
// build takes over before any model is fetched.
TEST_F(EnginesBereitstellen, TheVulkanPreCheckSwitchesToTheProcessorBeforeAnyDownload) {
  fehlende = {"vkGetPhysicalDeviceFeatures2"};
  modell_da = false;
  starten();
  c->_provision_engine_model();
  EXPECT_EQ(c->config().get("engine_variant", ""), "cpu");
  EXPECT_EQ(gebaut.load(), 2);
  EXPECT_EQ(schritte(), (std::vector<std::string>{"modell:de"}));
}

// After a driver update in the installed program Vulkan is tried again: the
// record goes, the runtime is provided anew and the engine is rebuilt.
TEST_F(EnginesBereitstellen, ADriverChangeAdmitsVulkanAgain) {
  const Json satz{{"grund", "vulkan_start"}, {"fehlt", Json::array()}, {"seit", 1}, {"lader", "lader#alt"}};
  struct Fall {
    const char* was;
    std::string kennung;
    bool frozen;
    bool neu;
  };
  for (const Fall& f : {Fall{"same loader", "lader#alt", true, false}, Fall{"driver update", "lader#neu", true, true},
                        Fall{"development run", "lader#neu", false, false}}) {
    SCOPED_TRACE(f.was);
    kennung = f.kennung;
    frozen = f.frozen;
    gebaut = 0;
    starten(mit({{"engine_variant", "cpu"}, {"gpu_untauglich", satz}}));
    c->_provision_engine_model();
    EXPECT_EQ(c->config().get("engine_variant", ""), f.neu ? "" : "cpu");
    EXPECT_EQ(c->config().get("gpu_untauglich", nullptr), f.neu ? Json::object() : satz);
    EXPECT_EQ(gebaut.load(), f.neu ? 2 : 1);
    EXPECT_EQ(log().find("Grafiktreiber neu, Vulkan wird wieder versucht") != std::string::npos, f.neu);
    c.reset();
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
  }
}

// While the first-run set-up fetches the model itself, the provisioning
// waits for that file instead of fetching it a second time.
TEST_F(EnginesBereitstellen, DuringTheSetUpTheSetUpsFileIsAwaited) {
  b.uhr = std::make_shared<platform::VirtualClock>();
  struct Fall {
    const char* was;
    std::function<void(controller::Controller&)> waehrenddessen;
    bool installiert;
  };
  const std::vector<Fall> faelle{
      {"the set-up's file arrives", [](controller::Controller&) {}, true},
      {"another backend is chosen", [](controller::Controller& c) { c.config().set("backend", "faster-whisper"); }, false},
      {"an own model file is chosen", [](controller::Controller& c) { c.config().set("whispercpp_model", "/eigen.bin"); }, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    std::atomic<int> fragen{0};
    b.verwaltung.bereitstellung.ggml_da = [&](const std::string&, const std::string&) {
      if (++fragen == 2) f.waehrenddessen(*c);
      return fragen > 3;
    };
    starten(mit({{"onboarded", false}}));
    c->_provision_engine_model();
    EXPECT_EQ(gpu().model(), f.installiert ? "/modelle/de.bin" : "/alt/ggml.bin");
    EXPECT_TRUE(schritte().empty()) << "no second download";
    EXPECT_TRUE(vorschau.empty());
    c.reset();
  }
}

TEST_F(EnginesBereitstellen, OtherEnginesAreNotTouched) {
  // The Parakeet engine's own set-up finds its packages in place.
  verdrahtung::nachbarn::alle().parakeet.ist_bereit = [] { return true; };
  for (const Json& werte : {Json{{"backend", "parakeet"}}, Json{{"backend", "faster-whisper"}, {"model_size", "small"}}}) {
    SCOPED_TRACE(werte.dump());
    modell_da = false;
    laufzeit_fehlt = true;
    starten(mit(werte));
    c->_provision_engine_model();
    EXPECT_TRUE(schritte().empty());
    EXPECT_TRUE(vorschau.empty());
    c.reset();
  }
}

TEST_F(EnginesBereitstellen, TheEnglishRecogniserGetsItsFilesAndRuntime) {
  struct Fall {
    const char* was;
    bool modelle, laufzeit;
    std::vector<std::string> schritte;
    std::vector<std::string> texte;
  };
  const std::string n = name("en");
  const std::vector<Fall> faelle{
      {"both present", true, true, {}, {t("main.model.ready", {{"name", n}})}},
      {"runtime missing", true, false, {"qwen-laufzeit:cpu"},
       {t("main.engine.loading"), t("main.model.loading_pct", {{"name", n}, {"pct", "50"}}),
        t("main.model.ready", {{"name", n}})}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    qwen_modelle = f.modelle;
    qwen_laufzeit = f.laufzeit;
    berichte({{5, 10}, {5, 0}});
    vorschau.clear();
    starten(mit({{"language", "en"}, {"engine_variant", "cpu"}}));
    c->_provision_engine_model();
    EXPECT_EQ(schritte(), f.schritte);
    EXPECT_EQ(vorschau, f.texte);
    c.reset();
  }
}

TEST_F(EnginesBereitstellen, TheEnglishFetchStopsOnALanguageChangeAndFailsAsADownload) {
  qwen_modelle = false;
  qwen_laufzeit = false;
  berichte({{1, 2}}, [this] { c->config().set("language", "de"); });
  starten(mit({{"language", "en"}}));
  EXPECT_NO_THROW(c->_provision_engine_model());
  EXPECT_EQ(vorschau, (std::vector<std::string>{t("main.model.loading", {{"name", name("en")}})}));
  c.reset();

  // A failing model fetch skips the runtime and reaches the caller.
  modell_holen = [](const dl::Progress&) { throw std::runtime_error("kaputt"); };
  starten(mit({{"language", "en"}}));
  EXPECT_THROW(c->_provision_engine_model(), dl::DownloadError);
  for (const auto& s : schritte()) EXPECT_FALSE(s.starts_with("qwen-laufzeit")) << s;
}

}  // namespace
}  // namespace quorvel::start
