#include "upgrade_fixture.h"

#include "models/asr_upgrade/asr_upgrade.h"
#include "warten.h"

namespace quorvel::start::testing_ctl {
namespace {

using UpgradeDateien = UpgradeFixture;

TEST_F(UpgradeDateien, AnExpertServerNeedsNoRuntimeButTheModelFile) {
  starten(legacy({{"whispercpp_exe", "/opt/server"}}));
  ggml_bereit("de", "full_v3");
  Json ziel = c->config().kopie();
  ziel.update(asr_policy::activation_patch(c->config()));
  int berichte = 0;
  downloader::Progress p;
  p.report = [&](std::int64_t, std::int64_t) { ++berichte; };
  c->_asr_prepare(ziel, p);
  EXPECT_EQ(c->config().get("asr_runtime_variant", ""), "") << "no runtime was set up";
  EXPECT_EQ(c->_asr_inspect(ziel, p), std::nullopt);
}

TEST_F(UpgradeDateien, TheInspectionNamesTheOwnRuntimesVariantOnly) {
  struct Fall {
    Json mehr;
    std::optional<std::string> variante;
  };
  // A lock that pins a runtime this machine does not have.
  const Json entry = {{"asset", engine_provision::asset_name("vulkan")}, {"url", "https://runtime.example/vulkan.zip"},
                      {"size", 10}, {"unpacked_size", 10}, {"members", {{"whisper-server", 10}}},
                      {"sha256", std::string(64, 'a')}};
  std::filesystem::create_directories(work());
  std::ofstream(work() / "lock.json")
      << Json{{"schema_version", 1}, {"runtime_id", "wr-1"}, {"assets", {{"vulkan", entry}}}}.dump();
  engine_provision::set_lock_datei(work() / "lock.json");
  for (const Fall& f : {Fall{{{"engine_variant", "vulkan"}}, "vulkan"},
                        Fall{{{"backend", "faster-whisper"}, {"engine_variant", "vulkan"}}, std::nullopt}}) {
    SCOPED_TRACE(f.mehr.dump());
    c.reset();
    starten(legacy(f.mehr));
    Json ziel = c->config().kopie();
    EXPECT_EQ(c->_asr_inspect(ziel, {}), f.variante);
  }
}

TEST_F(UpgradeDateien, TheCleanupRecordsOnlyWhatChanged) {
  // The start's update check records its outcome on its own time: it
  // would be counted too.
  b.updater = nullptr;
  starten(legacy({{"asr_profile", "full_v3"}, {"asr_previous_files_removed", true}}));
  int saves = 0;
  config::set_save_hook([&] { ++saves; });
  const Json ergebnis = c->_asr_cleanup();
  config::set_save_hook({});
  EXPECT_EQ(ergebnis["pending"], false);
  EXPECT_EQ(saves, 0) << "neither value differs";
  EXPECT_EQ(c->config().get("asr_previous_files_removed", false), true) << "never back to false";
}

TEST_F(UpgradeDateien, TheRetryWaitsForACommittedQuietFullSetUp) {
  struct Fall {
    const char* name;
    Json daten;
    bool laedt;
  };
  const Json vorher = {{"asr_profile", "legacy"}};
  const Fall faelle[] = {
      {"committed", legacy({{"asr_profile", "full_v3"}, {"asr_previous", vorher}}), true},
      {"no previous", legacy({{"asr_profile", "full_v3"}}), false},
      {"unfinished switch", legacy({{"asr_profile", "full_v3"}, {"asr_previous", vorher}, {"asr_activation_pending", vorher}}),
       false},
      {"legacy", legacy({{"asr_previous", vorher}}), false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    c.reset();
    ereignisse.liste.clear();
    starten(f.daten);
    c->_asr_cleanup_retry();
    const auto e = ereignisse.alle();
    EXPECT_EQ(std::count(e.begin(), e.end(), "load 0"), f.laedt ? 1 : 0);
  }
}

TEST_F(UpgradeDateien, TheFirstRetryComesTenSecondsAfterTheStart) {
  // Returned once already, so no return job runs beside the retry.
  starten(legacy({{"asr_profile", "full_v3"},
                  {"asr_previous", {{"asr_profile", "legacy"}}},
                  {"asr_rueckkehr", asr_policy::RUECKKEHR_ID}}));
  vor(9999);
  EXPECT_TRUE(ereignisse.alle().empty());
  vor(1);
  EXPECT_TRUE(::quorvel::testing::warte_bis([&] { return !ereignisse.alle().empty(); }));
  EXPECT_EQ(ereignisse.alle().front(), "load 0");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
