#include "upgrade_fixture.h"

#include "models/asr_upgrade/asr_upgrade.h"
#include "warten.h"
#include "core/atomic_file.h"
#include "core/version.h"
#include "update/app_update/app_update.h"

namespace quorvel::start::testing_ctl {
namespace {

using S = std::vector<std::string>;
using UpgradeSchalten = UpgradeFixture;

TEST_F(UpgradeSchalten, ASwitchProbesCommitsAndReadsBack) {
  starten();
  ggml_bereit("de", "full_v3");
  const Json vorher = asr_policy::snapshot(c->config());
  const auto buch_vorher = c->perf();
  ASSERT_NE(buch_vorher, nullptr);
  c->_asr_activate(asr_policy::activation_patch(c->config()));
  EXPECT_NE(c->perf(), buch_vorher) << "the new recogniser gets a tracker of its own";
  EXPECT_EQ(c->perf()->path(), asr_policy::perf_path(c->config()));

  EXPECT_EQ(ereignisse.alle(), (S{"loading", "stop 0", "load 1", "probe 1 80000 de 5", "idle"}));
  EXPECT_EQ(aktuelle().nummer(), 1);
  const Json gespeichert = config::saved_asr_config();
  EXPECT_EQ(gespeichert["asr_profile"], "full_v3");
  EXPECT_EQ(gespeichert["asr_previous"], vorher);
  EXPECT_EQ(gespeichert["asr_activation_pending"], Json::object());
  EXPECT_EQ(gespeichert["asr_previous_files_removed"], false);
  EXPECT_EQ(gespeichert["asr_auto_upgrade_deferred"], false);
  EXPECT_EQ(c->engine_id(), b.verwaltung.engine_identity(c->config()));
}

TEST_F(UpgradeSchalten, TheWayBackToLegacyDefersTheAutomaticUpgrade) {
  starten(legacy({{"asr_profile", "full_v3"}}));
  ggml_bereit("de", "legacy");
  c->_asr_activate(Json{{"asr_profile", "legacy"}});
  EXPECT_EQ(c->config().get("asr_auto_upgrade_deferred", false), true);
  EXPECT_EQ(c->config().get("asr_previous", Json())["asr_profile"], "full_v3");
}

TEST_F(UpgradeSchalten, EveryFailurePutsTheOldSettingsAndEngineBack) {
  struct Fall {
    const char* name;
    bool datei;
    std::function<void(ProbeEngine&, controller::Controller&)> neu;
    const char* text;
    S ereignisse;
  };
  const Fall faelle[] = {
      {"file not verified", false, nullptr, "Modelldatei noch nicht geprüft", S{"loading", "load 0", "idle"}},
      {"empty probe", true, [](ProbeEngine& e, controller::Controller&) { e.antwort = " \n "; }, "Modellprobe ohne Ausgabe",
       S{"loading", "stop 0", "load 1", "probe 1 80000 de 5", "stop 1", "load 0", "idle"}},
      {"choice changed while loading", true,
       [](ProbeEngine& e, controller::Controller& ctl) { e.beim_laden = [&ctl] { ctl.config().set("backend", "faster-whisper"); }; },
       "Modellwahl während des Starts geändert",
       S{"loading", "stop 0", "load 1", "probe 1 80000 de 5", "stop 1", "load 0", "idle"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ereignisse.liste.clear();
    gebaut = 0;
    neue_engine = nullptr;
    c.reset();
    starten();
    if (f.datei) ggml_bereit("de", "full_v3");
    if (f.neu) neue_engine = [&](ProbeEngine& e) { f.neu(e, *c); };
    try {
      c->_asr_activate(asr_policy::activation_patch(c->config()));
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), f.text);
    }
    EXPECT_EQ(ereignisse.alle(), f.ereignisse);
    EXPECT_EQ(aktuelle().nummer(), 0);
    EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");
    EXPECT_EQ(c->config().get("model_size", nullptr), "");
    EXPECT_EQ(config::saved_asr_config()["asr_activation_pending"], Json::object());
    EXPECT_FALSE(c->_asr_busy()) << "the switch mark is cleared";
  }
}

TEST_F(UpgradeSchalten, ASettingsFileThatTakesNoWriteNeverStopsTheOldEngine) {
  starten();
  ggml_bereit("de", "full_v3");
  atomic_file::set_fault_injector([](atomic_file::Step schritt, const std::filesystem::path&) {
    return schritt == atomic_file::Step::Rename ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_THROW(c->_asr_activate(asr_policy::activation_patch(c->config())), std::system_error);
  atomic_file::set_fault_injector({});
  EXPECT_EQ(ereignisse.alle(), (S{"loading", "idle"})) << "no stop, no new engine";
  EXPECT_EQ(aktuelle().nummer(), 0);
  EXPECT_EQ(c->config().get("asr_activation_pending", Json()), Json::object());
  EXPECT_FALSE(c->_asr_busy());
}

TEST_F(UpgradeSchalten, ARunningDictationRefusesBeforeAnythingChanges) {
  starten();
  ggml_bereit("de", "full_v3");
  c->on_capture(true);
  EXPECT_THROW(c->_asr_activate(asr_policy::activation_patch(c->config())), asr_upgrade::ActivationBusy);
  EXPECT_TRUE(ereignisse.alle().empty());
  EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");
}

TEST_F(UpgradeSchalten, LargeV3UsersReturnOnceFifteenSecondsAfterTheStart) {
  // A return job of this version failed: no job carries the return, so the
  // background return is the one that runs.
  app_update::JobStore().write({{"schema", 1},
                                {"id", "00112233445566778899aabbccddeeff"},
                                {"version", version::VERSION},
                                {"includes_pelko", false},
                                {"rueckkehr", true},
                                {"auto", true},
                                {"phase", "error"}});
  starten(legacy({{"asr_profile", "full_v3"}, {"whispercpp_exe", "/opt/server"}}));
  ggml_bereit("de", "legacy");
  vor(14999);
  EXPECT_EQ(c->pelko_upgrade().info().state, "idle");
  vor(1);
  ASSERT_TRUE(::quorvel::testing::warte_bis([&] { return !c->pelko_upgrade().info().busy; }));
  EXPECT_EQ(c->pelko_upgrade().info().state, "ready");
  EXPECT_EQ(c->config().get("asr_profile", ""), "legacy");
  EXPECT_EQ(config::saved_asr_config()["asr_rueckkehr"], asr_policy::RUECKKEHR_ID);
  EXPECT_EQ(aktuelle().nummer(), 1) << "the probed engine serves now";
  EXPECT_NE(log().find("modell rueckkehr auf bisheriges Pelko gestartet"), std::string::npos);
}

TEST_F(UpgradeSchalten, TheServiceIsBuiltWithTheControllersHooks) {
  // Its own server: the first quote needs no pinned runtime, whose pins
  // are placeholders here.
  starten(legacy({{"whispercpp_exe", "/opt/server"}}));
  ASSERT_TRUE(c->pelko_upgrade().warten(60.0));
  const asr_upgrade::Status s = c->pelko_upgrade().info();
  EXPECT_EQ(s.state, "idle");
  EXPECT_EQ(s.active_profile, "legacy");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
