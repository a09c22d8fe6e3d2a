#include <latch>

#include "upgrade_fixture.h"

namespace quorvel::asr_upgrade::testhilfe {
namespace {

using Angebot = UpgradeTest;

TEST_F(Angebot, StatusRecordFollowsOfferingProfileAndSettings) {
  struct Fall {
    const char* name;
    bool ausgeliefert;
    Json daten;
    bool available, applicable, can_rollback, previous_files_removed;
    std::optional<std::int64_t> missing;
    std::string profil;
  };
  const Json vorher = {{"asr_profile", "legacy"}, {"model", ""}};
  const Fall faelle[] = {
      {"not shipped", false, legacy(), false, false, false, false, 110, "legacy"},
      {"offered", true, legacy(), true, true, false, false, 110, "legacy"},
      {"english is not offered", true, legacy({{"language", "en"}}), false, false, false, false, 0, "legacy"},
      {"full with a snapshot", true, legacy({{"asr_profile", "full_v3"}, {"asr_previous", vorher}}), false, true,
       true, false, 110, "full_v3"},
      {"full, empty snapshot", true, legacy({{"asr_profile", "full_v3"}, {"asr_previous", Json::object()}}), false,
       true, false, false, 110, "full_v3"},
      {"not shipped, full with a snapshot", false,
       legacy({{"asr_profile", "full_v3"}, {"asr_previous", vorher}, {"asr_previous_files_removed", true}}), false,
       false, false, true, 110, "full_v3"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    asr_policy::_set_neues_pelko_for_tests(f.ausgeliefert);
    bauen(f.daten);
    const Status s = svc->info();
    EXPECT_EQ(s.available, f.available);
    EXPECT_EQ(s.applicable, f.applicable);
    EXPECT_EQ(s.can_rollback, f.can_rollback);
    EXPECT_EQ(s.previous_files_removed, f.previous_files_removed);
    EXPECT_EQ(s.missing_bytes, f.missing);
    EXPECT_EQ(s.active_profile, f.profil);
    EXPECT_EQ(s.state, "idle");
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.approved);
  }
}

TEST_F(Angebot, TheRuntimeCountsOnceItsVariantIsKnown) {
  asr_policy::_set_neues_pelko_for_tests(true);
  bauen(legacy({{"engine_variant", ""}}));
  Status s = svc->info();
  EXPECT_EQ(s.missing_bytes, 100);
  EXPECT_EQ(s.required_bytes, 200);
  EXPECT_FALSE(s.available) << "the runtime's share is not known yet";
  EXPECT_TRUE(laufzeit_varianten.empty());

  for (const char* falsch : {"CUDA", "", "opencl"}) svc->set_runtime_variant(falsch);
  EXPECT_TRUE(states().empty());

  svc->_publish("error", "kaputt");
  svc->set_runtime_variant("cuda");
  s = letzte;
  EXPECT_EQ(s.state, "error");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.missing_bytes, 110);
  EXPECT_EQ(s.required_bytes, 220);
  EXPECT_TRUE(s.available);
  EXPECT_EQ(laufzeit_varianten.back(), "cuda");
}

TEST_F(Angebot, AnExpertServerNeedsNoRuntimeAndOtherRoutesNoVariant) {
  asr_policy::_set_neues_pelko_for_tests(true);
  for (const Json& mehr : {Json{{"whispercpp_exe", "/opt/server"}}, Json{{"backend", "faster-whisper"}}}) {
    SCOPED_TRACE(mehr.dump());
    Json daten = legacy({{"engine_variant", ""}});
    daten.update(mehr);
    bauen(daten);
    const Status s = svc->info();
    EXPECT_TRUE(s.available);
    EXPECT_EQ(s.missing_bytes, 100);
  }
  EXPECT_TRUE(laufzeit_varianten.empty());
}

TEST_F(Angebot, APlanThatCannotBeMadeGivesNoQuote) {
  asr_policy::_set_neues_pelko_for_tests(true);
  plan_fehler = true;
  bauen();
  const Status s = svc->info();
  EXPECT_EQ(s.missing_bytes, std::nullopt);
  EXPECT_EQ(s.required_bytes, std::nullopt);
  EXPECT_FALSE(s.available);
  EXPECT_TRUE(states().empty()) << "nothing is published for it";
}

TEST_F(Angebot, TheQuoteIsReusedWhileBusyForLessThanTwoSeconds) {
  bauen();
  struct Fall {
    const char* state;
    std::int64_t abstand_ms;
    int rechnungen;
  };
  for (const Fall& f : {Fall{"download", 1900, 1}, Fall{"download", 2000, 2}, Fall{"idle", 100, 2},
                        Fall{"error", 100, 2}, Fall{"ready", 100, 2}}) {
    SCOPED_TRACE(std::string(f.state) + " " + std::to_string(f.abstand_ms));
    svc->_publish(f.state);
    uhr->advance(std::chrono::seconds(10));
    const int vorher = modell_plaene;
    svc->info();
    uhr->advance(std::chrono::milliseconds(f.abstand_ms));
    svc->info();
    EXPECT_EQ(modell_plaene - vorher, f.rechnungen);
  }
}

TEST_F(Angebot, TheRealPlansQuoteTheMissingModel) {
  hooks.model_plan = nullptr;
  hooks.runtime_plan = nullptr;
  bauen(legacy({{"whispercpp_exe", "/opt/server"}}));
  const model_manager::Plan plan = model_manager::download_plan("de", "whispercpp", asr_policy::FULL);
  ASSERT_GT(plan.remaining, 0);
  EXPECT_EQ(svc->info().missing_bytes, plan.remaining);
  EXPECT_EQ(svc->info().required_bytes, plan.disk);
}

// An inspection held in `inspect` until the test lets it go.
class Pruefung : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    asr_policy::_set_neues_pelko_for_tests(true);
    hooks.inspect = [this](const Json& ziel, const downloader::Progress&) -> std::optional<std::string> {
      std::unique_lock lock(m);
      geprueft.push_back(ziel);
      cv.notify_all();
      cv.wait(lock, [&] { return freigaben > 0 || !halten; });
      if (freigaben > 0) --freigaben;
      if (pruef_fehler) throw std::runtime_error("Datei unlesbar");
      return antwort;
    };
  }
  bool pruefungen(std::size_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::duration<double>(GRENZE_S), [&] { return geprueft.size() >= n; });
  }
  void freigeben() {
    {
      std::lock_guard lock(m);
      ++freigaben;
    }
    cv.notify_all();
  }
  std::vector<Json> geprueft;
  int freigaben = 0;
  bool halten = true;
  bool pruef_fehler = false;
  std::optional<std::string> antwort;
};

TEST_F(Pruefung, OneInspectionPerTargetAndNoneBesideARunningOne) {
  bauen(legacy({{"engine_variant", ""}}));
  EXPECT_FALSE(svc->info().available) << "waits for the inspection";
  svc->refresh_quote();
  ASSERT_TRUE(pruefungen(1));
  EXPECT_EQ(geprueft[0]["asr_profile"], "full_v3") << "the target the upgrade would make active";
  svc->refresh_quote();
  antwort = "vulkan";
  freigeben();
  fertig();
  EXPECT_EQ(geprueft.size(), 1u);
  EXPECT_EQ(letzte.state, "idle");
  EXPECT_TRUE(letzte.available);
  EXPECT_EQ(laufzeit_varianten.back(), "vulkan") << "the inspected variant counts in the quote";

  svc->refresh_quote();
  fertig();
  EXPECT_EQ(geprueft.size(), 1u) << "the same target again";

  cfg->set("model_size", "large-v3");
  halten = false;
  svc->refresh_quote();
  fertig();
  cfg->set("model_size", "");
  svc->refresh_quote();
  fertig();
  EXPECT_EQ(geprueft.size(), 3u) << "only the last target is remembered";
}

TEST_F(Pruefung, ASettingsChangeDuringTheInspectionInspectsTheNewTarget) {
  bauen();
  svc->refresh_quote();
  ASSERT_TRUE(pruefungen(1));
  cfg->set("model_size", "large-v3");
  freigeben();
  ASSERT_TRUE(pruefungen(2)) << "the first one started the next itself";
  EXPECT_EQ(states().size(), 1u) << "the overtaken result is still published";
  EXPECT_FALSE(letzte.available) << "its result was not stored";
  freigeben();
  fertig();
  EXPECT_TRUE(svc->info().available);
}

TEST_F(Pruefung, AFailedInspectionIsAnErrorOnlyWhileNothingRuns) {
  pruef_fehler = true;
  halten = false;
  bauen();
  svc->refresh_quote();
  fertig();
  EXPECT_EQ(letzte.state, "error");
  EXPECT_TRUE(letzte.error.ends_with(" (E-201)")) << letzte.error;
  EXPECT_FALSE(letzte.available);

  // Beside a running download the failure is only logged.
  svc->_publish("download");
  svc->refresh_quote();
  fertig();
  EXPECT_EQ(svc->info().state, "download");
  EXPECT_NE(log().find("modell pruefung fehlgeschlagen (E-201)\n"), std::string::npos);
}

TEST_F(Angebot, WithoutAnInspectionRefreshDoesNothing) {
  asr_policy::_set_neues_pelko_for_tests(true);
  bauen();
  svc->refresh_quote();
  EXPECT_TRUE(svc->warten(0));
  EXPECT_TRUE(states().empty());
  EXPECT_TRUE(svc->info().available) << "readiness does not wait for an inspection";
}

}  // namespace
}  // namespace quorvel::asr_upgrade::testhilfe
