#include "app_update_fixture.h"

#include "core/atomic_file.h"

namespace quorvel::app_update::testhilfe {
namespace {

class Zustand : public AppUpdateTest {
 protected:
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    AppUpdateTest::TearDown();
  }
  // A job of the user's that carries the model change, as start writes it.
  void modellauftrag() {
    asr_policy::_set_neues_pelko_for_tests(true);
    dienst();
    hinterlegen("1.0.60", "download", {{"includes_pelko", true}});
    auftrag();
  }
};

TEST_F(Zustand, EmitLogsRealChangesAndPersistsOnlyAJob) {
  dienst();
  mit_anzeige = false;
  auftrag();
  job->_emit("download", Json::object(), true);
  job->_emit("download", {{"done", 3}});
  EXPECT_EQ(zeilen("auftrag - -> download"), 1u);
  EXPECT_EQ(zeilen("auftrag "), 1u);
  EXPECT_FALSE(std::filesystem::exists(pfad)) << "no job, nothing written";
  EXPECT_EQ(letzte_info()["done"], 3);
  EXPECT_EQ(letzte_info()["phase"], "download");

  hinterlegen("1.0.60", "download");
  auftrag();
  job->_emit("model_waiting", {{"extra", "x"}}, true);
  EXPECT_EQ(datei_phase(), "model_waiting");
  job->_emit("waiting");
  EXPECT_EQ(datei_phase(), "model_waiting") << "published only";
  EXPECT_EQ(job->info()["extra"], "x") << "further keys stay";
}

TEST_F(Zustand, AFailingDisplayNeverStopsAnEmission) {
  dienst();
  auftrag();
  anzeige->publish_fehler = true;
  job->_emit("download");
  EXPECT_EQ(phasen(), S{"download"});
}

TEST_F(Zustand, FailuresAreLoggedByKindAndPlaceAndShownTranslated) {
  dienst();
  hinterlegen("1.0.60", "download");
  auftrag();
  job->_error();
  EXPECT_EQ(zeilen("fehler ohne Ausnahme"), 1u);
  EXPECT_EQ(datei_phase(), "error");
  EXPECT_EQ(letzte_info()["error"], "T:update.failed.sub");
  EXPECT_EQ(letzte_info()["active"], true);

  const int zeile = __LINE__ + 2;
  try {
    throw Auftragsfehler("Pelko nicht vorbereitet");
  } catch (...) {
    job->_error(std::current_exception());
  }
  EXPECT_EQ(zeilen("fehler Auftragsfehler bei zustand_test.cpp:" + std::to_string(zeile)), 1u);
  job->_error(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error), "geheim")));
  EXPECT_EQ(zeilen("fehler system_error\n"), 1u);
  job->_error_meldung();
  EXPECT_EQ(zeilen("fehler Meldung des Updaters"), 1u);
  EXPECT_EQ(zeilen("geheim"), 0u) << "no message text in the log";
  EXPECT_EQ(zeilen("Pelko nicht vorbereitet"), 0u);
}

TEST_F(Zustand, AnUnwritableJobFileStillShowsTheFailure) {
  dienst();
  hinterlegen("1.0.60", "download");
  auftrag();
  atomic_file::set_fault_injector([](atomic_file::Step s, const std::filesystem::path&) {
    return s == atomic_file::Step::Rename ? std::make_error_code(std::errc::read_only_file_system) : std::error_code();
  });
  job->_error();
  EXPECT_EQ(letzte_info()["phase"], "error");
  EXPECT_EQ(datei_phase(), "download");
}

TEST_F(Zustand, NoFailureAfterACancel) {
  dienst();
  hinterlegen("1.0.60", "download");
  auftrag();
  job->suspend();
  job->_error();
  job->_error_meldung();
  EXPECT_EQ(zeilen("fehler"), 0u);
  EXPECT_TRUE(phasen().empty());
  EXPECT_EQ(datei_phase(), "download");
}

TEST_F(Zustand, APackageAloneIsInstalledOnceTheRecogniserIsIdle) {
  dienst();
  hinterlegen("1.0.60", "download");
  int fragen = 0;
  optionen.is_busy = [&] { return ++fragen <= 3; };
  auftrag();
  job->_before_apply();
  EXPECT_EQ(phasen(), (S{"waiting", "install"}));
  EXPECT_EQ(fragen, 4);
  EXPECT_GE(uhr->now(), platform::Micros{300'000}) << "one look per 0.1 s";
  EXPECT_EQ(datei_phase(), "install");
  EXPECT_EQ(ziele.size(), 0u) << "no quote, no model";
  EXPECT_EQ(anzeige->gestartet.size(), 1u);
}

TEST_F(Zustand, TheModelIsStagedBeforeTheInstall) {
  modellauftrag();
  job->_before_apply();
  EXPECT_EQ(ziele.size(), 1u);
  const S p = phasen();
  EXPECT_EQ(p.front(), "model_download");
  EXPECT_EQ(p.back(), "install");
  EXPECT_NE(std::find(p.begin(), p.end(), "model_waiting"), p.end());
  const Json d = datei();
  EXPECT_EQ(d["phase"], "install");
  ASSERT_TRUE(d["context"].is_array());
  EXPECT_EQ(d["context"].size(), 7u);
  EXPECT_EQ(svc->info().state, "waiting") << "prepared, switched after the restart";
  EXPECT_EQ(infos.at(0)["missing"], 110);
}

TEST_F(Zustand, TheHandOverRunsTheInstallInsideTheGuard) {
  dienst();
  hinterlegen("1.0.60", "download");
  int versuche = 0;
  bool beschaeftigt_gefragt = false;
  optionen.is_busy = [&] {
    beschaeftigt_gefragt = true;
    return false;
  };
  optionen.begin_handoff = [&](const std::function<void()>& schritt) {
    if (++versuche < 3) return false;
    schritt();
    return true;
  };
  auftrag();
  job->_before_apply();
  EXPECT_EQ(versuche, 3);
  EXPECT_FALSE(beschaeftigt_gefragt) << "the guard decides";
  EXPECT_EQ(datei_phase(), "install");
}

TEST_F(Zustand, TheStageRefusesAJobThatNoLongerFits) {
  struct Fall {
    const char* name;
    Json mehr;
    const char* text;
  };
  const std::vector<Fall> faelle = {
      {"catalogue changed", {{"fingerprint", std::string(64, '0')}}, "Modellauftrag passt nicht"},
      {"other upgrade", {{"upgrade", "anders"}}, "Modellauftrag passt nicht"},
  };
  asr_policy::_set_neues_pelko_for_tests(true);
  for (const Fall& f : faelle) {
    dienst();
    Json mehr = f.mehr;
    mehr["includes_pelko"] = true;
    hinterlegen("1.0.60", "download", mehr);
    auftrag();
    try {
      job->_before_apply();
      ADD_FAILURE() << f.name;
    } catch (const Auftragsfehler& e) {
      EXPECT_STREQ(e.what(), f.text) << f.name;
    }
    EXPECT_TRUE(ziele.empty()) << f.name << ": nothing downloaded";
    EXPECT_EQ(datei_phase(), "download") << f.name;
  }
}

TEST_F(Zustand, AChangedModelChoiceStopsTheInstall) {
  modellauftrag();
  bool einmal = false;
  optionen.is_busy = [&] {
    if (!einmal) cfg->set("engine_variant", "vulkan");
    einmal = true;
    return true;
  };
  auftrag();
  try {
    job->_before_apply();
    FAIL();
  } catch (const Auftragsfehler& e) {
    EXPECT_STREQ(e.what(), "Modellwahl geändert");
  }
  EXPECT_EQ(datei_phase(), "model_waiting");
}

TEST_F(Zustand, TheQuoteWaitGivesUpAfterNinetySecondsOrAtOnce) {
  asr_policy::_set_neues_pelko_for_tests(true);
  plan_fehler = true;  // no quote, ever
  dienst();
  mit_anzeige = false;
  auftrag();
  const platform::Micros anfang = uhr->now();
  EXPECT_THROW(job->_wait_quote(), Auftragsfehler);
  EXPECT_GE(uhr->now() - anfang, AppUpdate::QUOTE_FRIST);
  EXPECT_LT(uhr->now() - anfang, AppUpdate::QUOTE_FRIST + platform::Micros{1'000'000});

  asr_policy::_set_neues_pelko_for_tests(false);  // not applicable
  const platform::Micros zweiter = uhr->now();
  EXPECT_THROW(job->_wait_quote(), Auftragsfehler);
  EXPECT_EQ(uhr->now(), zweiter);

  job->suspend();
  try {
    job->_wait_quote();
    FAIL();
  } catch (const Auftragsfehler& e) {
    EXPECT_STREQ(e.what(), "Update pausiert");
  }
}

TEST_F(Zustand, TheHeartbeatFeedsTheDisplayEverySecondUntilTheEnd) {
  dienst();
  hinterlegen("1.0.60", "install");
  auftrag();
  job->_emit("install");
  job->_start_heartbeat();
  job->_start_heartbeat();
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::lock_guard l(anzeige->m);
    if (anzeige->phasen.size() >= 4) break;
    ASSERT_LT(std::chrono::steady_clock::now(), frist) << "no heartbeat";
  }
  job->_emit("ready");
  job->suspend();
  std::lock_guard l(anzeige->m);
  const auto& z = anzeige->zeiten;
  for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(z[i] - z[i - 1], platform::Micros{1'000'000}) << "one heartbeat only";

  mit_anzeige = false;
  auftrag();
  job->_start_heartbeat();  // nothing to feed: no thread
}

}  // namespace
}  // namespace quorvel::app_update::testhilfe
