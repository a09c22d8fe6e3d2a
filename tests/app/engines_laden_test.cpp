// The engine's background load with its recoveries: one coded message or
// none, every load ending in "idle", each recovery at most once per run.
#include <gtest/gtest.h>

#include "../dictation/engines/engine_fixture.h"
#include "app/engines/engines.h"
#include "app/fenster/hauptbruecke.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/whispercpp/engine.h"
#include "engines_fixture.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"
#include "ci_pflicht.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


namespace dl = downloader;
using testing_ctl::Probeengine;

class EnginesLaden : public testing_ctl::EnginesFixture {
 protected:
  void SetUp() override {
    EnginesFixture::SetUp();
    dl::set_probe([this](const std::string&, int, double) { return online; });
  }
  void TearDown() override {
    EnginesFixture::TearDown();
    dl::set_probe({});
  }
  // Every engine built from now on fails its loads with `fehler` until
  // `heil` is set.
  void ladefehler(std::function<void()> wirf) {
    bauen_engine = [this, wirf](const config::Quelle&) {
      return std::make_unique<Probeengine>([this, wirf] {
        if (!heil) wirf();
      });
    };
  }
  bool online = true;
  std::atomic<bool> heil{false};
};

TEST_F(EnginesLaden, AGoodLoadClearsTheMessageAndAsksForTheSecondRecogniser) {
  starten();
  fertig();
  EXPECT_EQ(probe().ladungen.load(), 1);
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(bruecke().brimo_mitladen(), 1);
  EXPECT_EQ(c->pill_state(), "idle");
  // Already loaded: nothing loads again, and the good path still runs.
  nochmal_laden();
  EXPECT_EQ(zustaende, (std::vector<std::string>{"loading", "idle", "loading", "idle"}));
  EXPECT_EQ(probe().ladungen.load(), 1);
  EXPECT_EQ(bruecke().brimo_mitladen(), 2);
  EXPECT_TRUE(fehler.empty());
}

// A failed fetch or start that no recovery takes ends in one message with
// the code of the error that ended the load, in the banner and the tray.
TEST_F(EnginesLaden, EachUnabsorbedFailureBecomesOneCodedMessage) {
  struct Fall {
    const char* was;
    std::function<void()> wirf;
    bool als_download;
    const char* code;
  };
  const std::vector<Fall> faelle{
      {"cut off", [] { throw dl::DownloadError("abgerissen", dl::GRUND_UNVOLLSTAENDIG); }, true, "[E-103]"},
      {"hash mismatch", [] { throw dl::DownloadError("kaputt", dl::GRUND_BESCHAEDIGT); }, true, "[E-301]"},
      {"disk full", [] { throw dl::DownloadError("voll", dl::GRUND_PLATTE_VOLL, 1 << 30, 0); }, true, "[E-104]"},
      {"offline", [] { throw dl::DownloadError("weg", dl::GRUND_NETZ); }, true, "[E-102]"},
      {"start", [] { throw std::runtime_error("Der Server ist abgestürzt."); }, false, "[E-201]"},
  };
  online = false;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fehler.clear();
    if (f.als_download) {
      modell_da = false;
      modell_holen = [wirf = f.wirf](const dl::Progress&) { wirf(); };
      bauen_engine = nullptr;
    } else {
      modell_da = true;
      modell_holen = nullptr;
      ladefehler(f.wirf);
    }
    starten();
    fertig();
    ASSERT_EQ(fehler.size(), 1u);
    EXPECT_TRUE(fehler[0].ends_with(f.code)) << fehler[0];
    EXPECT_EQ(c->modell_fehler(), fehler[0]);
    EXPECT_EQ(bruecke().error_banner().toStdString(), fehler[0]);
    // The window's page says why the model is not ready, not "not yet".
    const std::string seite = bruecke().diktierHinweis().value(QStringLiteral("modell")).toString().toStdString();
    EXPECT_NE(seite.find(fehler[0]), std::string::npos) << seite;
    EXPECT_TRUE(c->banner_dauerhaft());
    EXPECT_EQ(bruecke().brimo_mitladen(), 0);
    EXPECT_EQ(c->pill_state(), "idle");
    c->preloads_abwarten(60.0);
    c.reset();
  }
}

// A first use without a model names the model and the address it comes
// from before the fetch; a fetch that breaks off names them with its reason.
// The English recogniser's files are named the same way.
TEST_F(EnginesLaden, AMissingModelIsNamedWithItsAddressBeforeAndAfterAFailedFetch) {
  for (const char* sprache : {"de", "en"}) {
    SCOPED_TRACE(sprache);
    modell_da = false;
    qwen_modelle = false;
    modell_holen = [](const dl::Progress&) { throw dl::DownloadError("weg", dl::GRUND_NETZ); };
    bauen_engine = nullptr;
    fehler.clear();
    auto cfg = std::make_unique<config::Config>();
    cfg->set("language", sprache);
    starten(std::move(cfg));
    fertig();
    const std::string adresse = testing_ctl::MODELL_ADRESSE + sprache + ".bin";
    const std::string datei = app_engines::_qwen_aktiv(c->config())
                                  ? std::string(sprache) + ".bin"
                                  : std::filesystem::path(asr_policy::entry(c->config()).ggml_rel).filename().string();
    ASSERT_FALSE(datei.empty());
    ASSERT_EQ(fehler.size(), 1u);
    for (const std::string& teil : {datei, adresse}) {
      EXPECT_NE(fehler[0].find(teil), std::string::npos) << teil << " in: " << fehler[0];
    }
    EXPECT_TRUE(fehler[0].ends_with("[E-102]")) << fehler[0];
    // The set-up's measurement, when it ends, marks the engine ready for its
    // own steps; the start page still tells the model's real state.
    bruecke().set_engine_ready(true);
    const QString seite = bruecke().diktierHinweis().value(QStringLiteral("modell")).toString();
    EXPECT_TRUE(seite.contains(QString::fromStdString(fehler[0]))) << seite.toStdString();
    EXPECT_NE(seite, bruecke().satz(QStringLiteral("main.page.model_ready")));
    const std::string protokoll = log();
    const auto bedarf = protokoll.find(adresse);
    ASSERT_NE(bedarf, std::string::npos) << "said before the fetch, in the log";
    EXPECT_NE(protokoll.find("model_download", bedarf), std::string::npos) << protokoll;
    c->preloads_abwarten(60.0);
    c.reset();
  }
}

TEST_F(EnginesLaden, ALaterGoodLoadTakesTheMessageBack) {
  ladefehler([] { throw std::runtime_error("kaputt"); });
  starten();
  fertig();
  const auto seite = [this] { return bruecke().diktierHinweis().value(QStringLiteral("modell")).toString(); };
  const QString gescheitert = QString::fromStdString(c->modell_fehler());
  ASSERT_FALSE(gescheitert.isEmpty());
  EXPECT_TRUE(seite().contains(gescheitert)) << seite().toStdString();
  heil = true;
  nochmal_laden();
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(bruecke().error_banner(), "");
  EXPECT_FALSE(seite().contains(gescheitert)) << seite().toStdString();
  EXPECT_EQ(fehler.size(), 1u);
}

// A missing server program gets one new provisioning per run: it heals the
// first load, and the same failure later in the run is reported.
TEST_F(EnginesLaden, AMissingServerIsProvisionedAgainOncePerRun) {
  auto cfg = std::make_unique<config::Config>();
  cfg->set("engine_variant", "vulkan");
  std::atomic<int> fehlt_noch{1};
  bauen_engine = [&](const config::Quelle&) {
    return std::make_unique<Probeengine>([&] {
      if (fehlt_noch.load() > 0) throw engines::DateiFehlt("whisper-server fehlt");
    });
  };
  laufzeit_holen = [&](config::Einstellungen&, const dl::Progress&) {
    --fehlt_noch;
    return std::string("/engine/whisper-server");
  };
  starten(std::move(cfg));
  fertig();
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(schritte(), (std::vector<std::string>{"laufzeit"}));
  EXPECT_NE(log().find("selbstgeheilt nach E-100: Engine neu beschafft"), std::string::npos);

  // A stopped engine loads again at the next preload, and fails the same way.
  c->engine()->stop();
  fehlt_noch = 1;
  nochmal_laden();
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_TRUE(fehler[0].ends_with("[E-100]")) << fehler[0];
  EXPECT_EQ(schritte().size(), 1u) << "no second provisioning in this run";
}

TEST_F(EnginesLaden, SelfHealingTakesOnlyMissingProgramsAndCutDownloads) {
  const auto fehlt = std::make_exception_ptr(engines::DateiFehlt("weg"));
  struct Fall {
    const char* was;
    Json einstellungen;
    std::exception_ptr fehler;
    bool verbraucht;
  };
  const std::vector<Fall> faelle{
      {"offline keeps the attempt", {{"engine_variant", "vulkan"}},
       std::make_exception_ptr(dl::DownloadError("weg", dl::GRUND_NETZ)), false},
      {"another backend uses it up", {{"backend", "faster-whisper"}, {"engine_variant", "vulkan"}}, fehlt, true},
      {"a processor variant uses it up", {{"engine_variant", "cpu"}}, fehlt, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : f.einstellungen.items()) cfg->set(k, v);
    starten(std::move(cfg));
    fertig();
    EXPECT_FALSE(c->_engine_selbstheilung(f.fehler));
    c->config().set("backend", "whispercpp");
    c->config().set("engine_variant", "vulkan");
    c->engine()->stop();
    EXPECT_EQ(c->_engine_selbstheilung(fehlt), !f.verbraucht);
    c.reset();
  }
  EXPECT_EQ(schritte(), (std::vector<std::string>{"laufzeit"}));

  // A cut download on the Vulkan build: provisioned once more and loaded.
  auto cfg = std::make_unique<config::Config>();
  cfg->set("engine_variant", "vulkan");
  starten(std::move(cfg));
  fertig();
  c->engine()->stop();
  EXPECT_TRUE(c->_engine_selbstheilung(std::make_exception_ptr(dl::DownloadError("ab", dl::GRUND_UNVOLLSTAENDIG))));
  EXPECT_TRUE(c->engine()->loaded());
  EXPECT_NE(log().find("selbstgeheilt nach E-103: Engine neu beschafft"), std::string::npos);
}

TEST_F(EnginesLaden, AVulkanBuildThatCannotRunHandsOverToTheProcessor) {
  const std::vector<std::string> acht{"vkA", "vkB", "vkC", "vkD", "vkE", "vkF", "vkG", "vkH"};
  bauen_engine = [acht](const config::Quelle& cfg) {
    const bool vulkan = cfg.get("engine_variant", "") != "cpu";
    return std::make_unique<Probeengine>([vulkan, acht] {
      if (vulkan) throw ladepruefung::VulkanUntauglich(acht, "/engine", "");
    });
  };
  starten();
  fertig();
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(gebaut.load(), 2);
  EXPECT_TRUE(c->engine()->loaded());
  auto& cfg = c->config();
  EXPECT_EQ(cfg.get("engine_variant", ""), "cpu");
  EXPECT_EQ(cfg.get("backend", ""), "whispercpp") << "the user's choice never moves";
  const Json satz = cfg.get("gpu_untauglich", nullptr);
  EXPECT_EQ(satz["grund"], "vulkan_lader");
  EXPECT_EQ(satz["fehlt"], Json({"vkA", "vkB", "vkC", "vkD", "vkE"}));
  EXPECT_EQ(satz["lader"], "lader#treiber");
  EXPECT_TRUE(satz["seit"].is_number_integer());
  EXPECT_NE(log().find("Vulkan nicht nutzbar (: vkA, vkB"), std::string::npos);
  EXPECT_EQ(c->_vulkan_rueckfall(std::make_exception_ptr(ladepruefung::VulkanUntauglich())), controller::Controller::Rueckfall::nein)
      << "once per run";
}

TEST_F(EnginesLaden, AFailedProcessorRuntimeDownloadIsReportedExactlyOnce) {
  online = false;
  bauen_engine = [](const config::Quelle& cfg) {
    const bool vulkan = cfg.get("engine_variant", "") != "cpu";
    return std::make_unique<Probeengine>([vulkan] {
      if (vulkan) throw ladepruefung::VulkanUntauglich({"vkCmdCopyBuffer"}, "/engine", "vulkan_start");
    });
  };
  // Only the processor runtime is missing.
  b.verwaltung.bereitstellung.needs_provision = [](const config::Quelle& cfg, bool, bool) {
    return cfg.get("engine_variant", "") == "cpu";
  };
  laufzeit_holen = [](config::Einstellungen&, const dl::Progress&) -> std::string {
    throw dl::DownloadError("weg", dl::GRUND_NETZ);
  };
  auto cfg = std::make_unique<config::Config>();
  starten(std::move(cfg));
  fertig();
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_TRUE(fehler[0].ends_with("[E-102]")) << fehler[0];
  EXPECT_EQ(c->modell_fehler(), fehler[0]);
  // The switch's settings stay: the next start uses the processor build.
  EXPECT_EQ(c->config().get("engine_variant", ""), "cpu");
  EXPECT_EQ(c->config().get("gpu_untauglich", nullptr)["grund"], "vulkan_start");
}

TEST_F(EnginesLaden, TheVulkanFallbackLeavesOtherBackendsAndErrorsAlone) {
  auto cfg = std::make_unique<config::Config>();
  cfg->set("backend", "faster-whisper");
  starten(std::move(cfg));
  fertig();
  EXPECT_EQ(c->_vulkan_rueckfall(std::make_exception_ptr(ladepruefung::VulkanUntauglich())), controller::Controller::Rueckfall::nein);
  c->config().set("backend", "whispercpp");
  EXPECT_EQ(c->_vulkan_rueckfall(std::make_exception_ptr(std::runtime_error("anders"))), controller::Controller::Rueckfall::nein);
  EXPECT_EQ(c->config().get("engine_variant", ""), "");
  EXPECT_EQ(gebaut.load(), 1);
}

// A start repair undoes an old automatic switch once; other states stay.
TEST_F(EnginesLaden, TheStartRepairTakesBackAnOldAutomaticSwitchOnce) {
  struct Fall {
    const char* variante;
    bool geheilt;
  };
  for (const Fall& f : {Fall{"vulkan", true}, Fall{"cuda", true}, Fall{"cpu", false}, Fall{"", false}}) {
    SCOPED_TRACE(f.variante);
    std::filesystem::remove(config::appdata_dir() / "quorvel.log");
    auto cfg = std::make_unique<config::Config>();
    cfg->set("gpu_fallback_grund", "engine_start");
    cfg->set("engine_variant", f.variante);
    cfg->set("backend", "faster-whisper");
    starten(std::move(cfg));
    fertig();
    EXPECT_EQ(c->config().get("backend", ""), f.geheilt ? "whispercpp" : "faster-whisper");
    EXPECT_EQ(c->config().get("gpu_fallback_grund", ""), f.geheilt ? "" : "engine_start");
    const std::string zeile = "geheilt: backend zurueck auf whispercpp";
    EXPECT_EQ(log().find(zeile) != std::string::npos, f.geheilt);
    c->_engine_heilen();
    EXPECT_EQ(log().find(zeile), log().rfind(zeile)) << "a second start changes nothing";
    c->preloads_abwarten(60.0);
    c.reset();
  }
}

// A controller that goes while a fetch runs stops it at its next report and
// loads nothing more.
TEST_F(EnginesLaden, AControllerThatGoesStopsItsRunningFetch) {
  modell_da = false;
  std::atomic<bool> im_abruf{false};
  std::atomic<bool> abgebrochen{false};
  modell_holen = [&](const dl::Progress& p) {
    im_abruf = true;
    try {
      while (true) p.report(1, 0);
    } catch (...) {
      abgebrochen = true;
      throw;
    }
  };
  starten();
  ASSERT_TRUE(testing::warte_bis([&] { return im_abruf.load(); }));
  Probeengine* e = &probe();
  const auto behalten = c->engine();
  c.reset();
  EXPECT_TRUE(abgebrochen.load());
  EXPECT_EQ(e->ladungen.load(), 0);
}

// On the real server: the first preload finds its program missing, the one
// new provisioning puts it in place, and the same engine object then loads.
TEST_F(EnginesLaden, TheRealServerHealsFromAMissingProgram) {
  const auto server = testing::echter_server("whisper-server");
  if (!std::filesystem::exists(server)) QUORVEL_SKIP_OR_FAIL_IN_CI("no real whisper-server: run tools/build-engines.sh");
  const auto exe = work() / "engine" / "whisper-server";
  const int port = testing::freier_port();
  bauen_engine = [&](const config::Quelle&) {
    whispercpp::Optionen o;
    o.exe = exe.string();
    o.model = testing::test_modell().string();
    o.port = port;
    o.threads = 2;
    o.pid_datei = false;
    return std::make_unique<whispercpp::WhisperCppEngine>(o, whispercpp::Zeiten{5.0, 0.05, 0.05, 2.0});
  };
  std::string modell = testing::test_modell().string();
  b.verwaltung.bereitstellung.ggml_pfad = [&modell](const std::string&, const std::string&) { return modell; };
  laufzeit_holen = [&](config::Einstellungen&, const dl::Progress&) {
    std::filesystem::create_directories(exe.parent_path());
    std::filesystem::copy_file(server, exe);
    return exe.string();
  };
  auto cfg = std::make_unique<config::Config>();
  cfg->set("engine_variant", "vulkan");
  starten(std::move(cfg));
  struct Ende {
    controller::Controller& c;
    ~Ende() {
      if (auto e = c.engine()) e->stop();
    }
  } ende{*c};
  fertig();
  EXPECT_TRUE(fehler.empty()) << (fehler.empty() ? "" : fehler[0]);
  EXPECT_TRUE(c->engine()->loaded());
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(gebaut.load(), 1) << "the same object loads again";
  // A loaded engine keeps its model; the new file only lies on the disk.
  modell = (work() / "anders.bin").string();
  c->_provision_engine_model();
  EXPECT_EQ(dynamic_cast<whispercpp::WhisperCppEngine&>(*c->engine()).model(), testing::test_modell().string());
}

}  // namespace
}  // namespace quorvel::start
