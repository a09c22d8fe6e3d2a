#include "app_update_fixture.h"

#include <latch>

namespace quorvel::app_update::testhilfe {
namespace {

class Start : public AppUpdateTest {
 protected:
  // The updater's worker has ended; the job's threads are joined.
  void updater_fertig() {
    updater->warten();
    job->suspend();
  }
  // A job the updater took and holds, showing `phase`.
  void laeuft(const std::string& phase, bool modell = false) {
    asr_policy::_set_neues_pelko_for_tests(modell);
    dienst();
    updater->ohne_lauf = true;
    auftrag();
    ASSERT_TRUE(job->start());
    job->_emit(phase);
  }
};

TEST_F(Start, NothingNewerOfferedOrABusyServiceRefuses) {
  struct Fall {
    const char* angebot;
    bool downgrade;
  };
  const std::vector<Fall> faelle = {{"1.0.59", false}, {"1.0.58", false}, {"", false}, {"kaputt", false},
                                    {"1.0.59", true}};
  dienst();
  for (const Fall& f : faelle) {
    updater->angebot = f.angebot;
    updater->last_downgrade = f.downgrade;
    auftrag();
    EXPECT_FALSE(job->start()) << f.angebot;
  }
  updater->angebot = "1.0.60";
  updater->last_downgrade = false;
  laden_halten = true;
  dienst(legacy({{"asr_profile", "full_v3"}}));
  ASSERT_TRUE(svc->rueckkehr());
  ASSERT_TRUE(geladen(1));
  auftrag();
  EXPECT_FALSE(job->start()) << "the service is busy";
  svc->cancel();
  loslassen();
  EXPECT_FALSE(std::filesystem::exists(pfad));
  EXPECT_TRUE(phasen().empty());
  EXPECT_EQ(updater->aufrufe.load(), 0);
}

TEST_F(Start, APackageUpdateRunsThroughTheRestartToReady) {
  dienst();
  updater->angebot = "1.0.60-beta";
  std::atomic<int> beendet{0};
  auftrag();
  ASSERT_TRUE(job->start([&] { ++beendet; }));
  EXPECT_FALSE(job->start()) << "a job runs";
  updater_fertig();
  EXPECT_TRUE(updater->installiert.load());
  EXPECT_EQ(beendet.load(), 1);
  EXPECT_EQ(phasen(), (S{"download", "install", "restart"}));
  Json d = datei();
  EXPECT_EQ(d["version"], "1.0.60-beta");
  EXPECT_EQ(d["phase"], "restart");
  EXPECT_EQ(d["includes_pelko"], false);
  EXPECT_EQ(d["upgrade"], asr_policy::UPGRADE_ID);
  EXPECT_EQ(d["fingerprint"], model_fingerprint(*cfg));
  EXPECT_EQ(d.size(), 7u);
  EXPECT_EQ(job->info()["app_progress"], 100);
  EXPECT_EQ(job->info()["progress_known"], true);
  {
    std::lock_guard l(anzeige->m);
    EXPECT_EQ(anzeige->gestartet, S{d["id"].get<std::string>()});
  }

  neustart("1.0.60-beta");
  ASSERT_TRUE(job->resume());
  ASSERT_TRUE(bis("ready"));
  job->suspend();
  EXPECT_EQ(datei_phase(), "ready");
  EXPECT_FALSE(job->resume()) << "done for good";
}

TEST_F(Start, AModelUpdateStagesBeforeAndSwitchesAfterTheRestart) {
  asr_policy::_set_neues_pelko_for_tests(true);
  beim_laden = [](const downloader::Progress& report) {
    report.phase("download");
    report.report(50, 100);
    report.report(100, 100);
  };
  dienst();
  auftrag();
  ASSERT_TRUE(job->start());
  updater_fertig();
  EXPECT_TRUE(updater->installiert.load());
  EXPECT_EQ(phasen(), (S{"download", "model_download", "model_verify", "model_waiting", "install", "restart"}));
  EXPECT_EQ(datei()["includes_pelko"], true);
  EXPECT_EQ(asr_policy::profile(*cfg), asr_policy::LEGACY) << "the old version never switches";

  neustart("1.0.60");
  ASSERT_TRUE(job->resume());
  ASSERT_TRUE(bis("ready"));
  job->suspend();
  EXPECT_EQ(asr_policy::profile(*cfg), asr_policy::FULL);
  EXPECT_EQ(datei_phase(), "ready");
}

TEST_F(Start, AnAllowedDowngradeNeverCarriesTheModel) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  updater->angebot = "1.0.58";
  updater->last_downgrade = true;
  updater->ohne_lauf = true;
  auftrag();
  ASSERT_TRUE(job->start());
  EXPECT_EQ(datei()["includes_pelko"], false);
  EXPECT_EQ(datei()["version"], "1.0.58");
}

TEST_F(Start, AnUpdaterThatDeclinesOrFailsLeavesAFailedJob) {
  dienst();
  updater->annehmen = false;
  auftrag();
  EXPECT_FALSE(job->start());
  EXPECT_EQ(datei_phase(), "error");
  EXPECT_EQ(job->info()["phase"], "error");
  EXPECT_FALSE(job->running());
  EXPECT_EQ(zeilen("fehler ohne Ausnahme"), 1u);

  updater->werfen = true;
  updater->angebot = "1.0.61";
  EXPECT_FALSE(job->start());
  EXPECT_EQ(zeilen("fehler runtime_error"), 1u);
  EXPECT_EQ(zeilen("Installationssperre"), 0u);
  EXPECT_EQ(datei()["version"], "1.0.61") << "a package job in error is simply replaced";
}

TEST_F(Start, ServiceStatesShowInAModelJob) {
  struct Fall {
    const char* name;
    std::int64_t missing;
    asr_upgrade::Status s;
    std::optional<std::string> phase;  // none: no emission
    std::int64_t done;
    std::int64_t total;
    bool known;
  };
  const auto st = [](const char* state, std::int64_t d, std::int64_t t, std::int64_t vd = 0, std::int64_t vt = 0) {
    asr_upgrade::Status s;
    s.state = state;
    s.done = d;
    s.total = t;
    s.verify_done = vd;
    s.verify_total = vt;
    return s;
  };
  const std::vector<Fall> faelle = {
      {"nothing missing", 0, st("download", 0, 0), "model_check", 0, 0, false},
      {"missing, no total yet", 5, st("download", 0, 0), "model_download", 0, 0, false},
      {"missing, with total", 5, st("download", 1, 10), "model_download", 1, 10, true},
      {"verifying without total", 5, st("verifying", 4, 9), "model_verify", 0, 0, false},
      {"verifying", 5, st("verifying", 4, 9, 3, 8), "model_verify", 3, 8, true},
      {"waiting", 5, st("waiting", 2, 2), "model_waiting", 2, 2, false},
      {"loading", 5, st("loading", 0, 0), "model_load", 0, 0, false},
      {"cleanup", 5, st("cleanup", 0, 0), "model_cleanup", 0, 0, false},
      {"ready", 5, st("ready", 0, 0), std::nullopt, 0, 0, false},
      {"idle", 5, st("idle", 0, 0), std::nullopt, 0, 0, false},
      {"error", 5, st("error", 0, 0), std::nullopt, 0, 0, false},
  };
  laeuft("download", true);
  for (const Fall& f : faelle) {
    job->_emit("download", {{"missing", f.missing}, {"done", -1}, {"total", -1}, {"progress_known", true}});
    job->model_changed(f.s);
    const Json i = job->info();
    if (!f.phase) {
      EXPECT_EQ(i["phase"], "download") << f.name;
      continue;
    }
    EXPECT_EQ(i["phase"], *f.phase) << f.name;
    EXPECT_EQ(i["done"], f.done) << f.name;
    EXPECT_EQ(i["total"], f.total) << f.name;
    EXPECT_EQ(i["progress_known"], f.known) << f.name;
  }
}

TEST_F(Start, OnlyARunningModelOrReturnJobMirrorsTheService) {
  asr_upgrade::Status s;
  s.state = "loading";
  laeuft("download", false);
  job->model_changed(s);
  EXPECT_EQ(job->info()["phase"], "download") << "a package job";

  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  auftrag();
  job->model_changed(s);
  EXPECT_EQ(job->info()["phase"], "") << "no job runs";
}

TEST_F(Start, AReturnJobShowsADownloadOnlyWhileBytesAreMissing) {
  laden_halten = true;
  dienst(legacy({{"asr_profile", "full_v3"}}));
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  ASSERT_TRUE(job->resume());
  ASSERT_TRUE(geladen(1));
  asr_upgrade::Status s;
  s.state = "download";
  s.done = 10;
  s.total = 10;
  job->model_changed(s);
  EXPECT_EQ(job->info()["phase"], "model_check");
  s.done = 3;
  job->model_changed(s);
  EXPECT_EQ(job->info()["phase"], "model_download");
  EXPECT_EQ(job->info()["progress_known"], true);
  job->suspend();
  loslassen();
}

TEST_F(Start, CancelRefusesOnceTheInstallOrTheSwitchBegan) {
  for (const char* phase : {"install", "restart", "model_load", "model_cleanup"}) {
    laeuft(phase);
    EXPECT_FALSE(job->cancel()) << phase;
    EXPECT_TRUE(job->running()) << phase;
    EXPECT_EQ(datei_phase(), "download") << phase;
  }
  for (const char* phase : {"download", "model_waiting"}) {
    laeuft(phase);
    const int vorher = anzeige->beendet;
    EXPECT_TRUE(job->cancel()) << phase;
    EXPECT_FALSE(job->running()) << phase;
    EXPECT_EQ(datei_phase(), "cancelled") << phase;
    EXPECT_EQ(job->info()["active"], false) << phase;
    EXPECT_EQ(anzeige->beendet, vorher + 1) << phase;
    // The package download went on; the model stage now refuses the install.
    EXPECT_THROW(updater->rueckrufe.before_apply(), Auftragsfehler) << phase;
    updater->rueckrufe.on_error("Update pausiert");
    EXPECT_EQ(datei_phase(), "cancelled") << phase << ": the failure after a cancel stays silent";
  }
}

TEST_F(Start, ACancelAndTheInstallNeverBothHappen) {
  for (bool abbruch_zuerst : {true, false}) {
    dienst();
    std::latch erreicht(1);
    std::latch weiter(1);
    optionen.begin_handoff = [&](const std::function<void()>& schritt) {
      erreicht.count_down();
      if (abbruch_zuerst) weiter.wait();
      schritt();
      if (!abbruch_zuerst) weiter.wait();
      return true;
    };
    auftrag();
    ASSERT_TRUE(job->start());
    erreicht.wait();
    if (abbruch_zuerst) {
      EXPECT_TRUE(job->cancel());
      weiter.count_down();
    } else {
      // The step has persisted "install" before it lets us go on.
      for (;;) {
        if (datei_phase() == "install") break;
      }
      EXPECT_FALSE(job->cancel());
      weiter.count_down();
    }
    updater->warten();
    EXPECT_EQ(updater->installiert.load(), !abbruch_zuerst);
    EXPECT_EQ(datei_phase(), abbruch_zuerst ? "cancelled" : "restart");
    optionen.begin_handoff = nullptr;
  }
}

TEST_F(Start, ADismissedUserFailureIsRetriedWithoutANewDownload) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  hinterlegen("1.0.60", "error", {{"includes_pelko", true}});
  auftrag("1.0.60");
  EXPECT_FALSE(job->resume());
  ASSERT_TRUE(job->dismiss_error());
  EXPECT_EQ(datei_phase(), "error") << "kept for the retry";
  EXPECT_EQ(job->info()["phase"], "");

  ASSERT_TRUE(job->start());
  ASSERT_TRUE(bis("ready"));
  job->suspend();
  EXPECT_EQ(updater->aufrufe.load(), 0);
  EXPECT_EQ(asr_policy::profile(*cfg), asr_policy::FULL);
}

TEST_F(Start, AFailureBeforeTheInstallIsReplacedByTheNextOffer) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  hinterlegen("1.0.61", "error", {{"includes_pelko", true}});
  updater->angebot = "1.0.62";
  updater->ohne_lauf = true;
  auftrag("1.0.60");
  ASSERT_TRUE(job->start());
  EXPECT_EQ(datei()["version"], "1.0.62");
  EXPECT_EQ(updater->aufrufe.load(), 1);
}

TEST_F(Start, SuspendEndsTheWaitAndKeepsTheLastPhase) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  std::atomic<bool> gefragt{false};
  optionen.is_busy = [&] {
    gefragt = true;
    return true;
  };
  auftrag();
  ASSERT_TRUE(job->start());
  ASSERT_TRUE(bis("model_waiting"));
  while (!gefragt.load()) {
  }
  job->suspend();
  updater->warten();
  EXPECT_FALSE(updater->installiert.load());
  EXPECT_EQ(datei_phase(), "model_waiting");
  EXPECT_EQ(job->info()["phase"], "model_waiting");
  EXPECT_EQ(zeilen("fehler"), 0u);
}

TEST_F(Start, AJobGoneWhileTheUpdaterWorksIsNeverCalledAndNothingIsInstalled) {
  dienst();
  quorvel::testing::Tor tor;
  updater->tor = &tor;
  std::atomic<int> beendet{0};
  auftrag();
  ASSERT_TRUE(job->start([&] { ++beendet; }));
  const std::size_t vorher = [&] {
    std::lock_guard l(m);
    return infos.size();
  }();
  {
    std::lock_guard l(job_m);
    aktiv = nullptr;
  }
  job.reset();
  tor.oeffnen();
  updater->warten();
  {
    std::lock_guard l(m);
    EXPECT_EQ(infos.size(), vorher) << "no callback reached the gone job";
  }
  EXPECT_FALSE(updater->installiert.load());
  EXPECT_EQ(updater->fehler, S{"Update pausiert"});
  EXPECT_EQ(beendet.load(), 0);
  EXPECT_EQ(datei_phase(), "download");
}

TEST_F(Start, TheJobEndsOnlyAfterACallbackThatRunsReturns) {
  dienst();
  auftrag();
  quorvel::testing::Tor tor;
  std::atomic<bool> im_rueckruf{false}, rueckruf_fertig{false}, weg_fertig{false};
  std::atomic<bool> zu_frueh{false};
  job->set_changed([&](const Json& info) {
    if (info.value("app_progress", Json()) != 50) return;
    im_rueckruf = true;
    im_rueckruf.notify_all();
    tor.warten();
    rueckruf_fertig = true;
  });
  ASSERT_TRUE(job->start());
  im_rueckruf.wait(false);
  {
    std::lock_guard l(job_m);
    aktiv = nullptr;
  }
  std::jthread weg_faden([&] {
    job.reset();
    if (!rueckruf_fertig.load()) zu_frueh = true;
    weg_fertig = true;
    weg_fertig.notify_all();
  });
  // A job that does not wait for the callback is gone at once; give it
  // the chance before the callback may return.
  for (int i = 0; i < 20 && !weg_fertig.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tor.oeffnen();
  weg_fertig.wait(false);
  weg_faden.join();
  updater->warten();
  EXPECT_FALSE(zu_frueh.load()) << "the job was gone while its callback ran";
  EXPECT_FALSE(updater->installiert.load());
}

}  // namespace
}  // namespace quorvel::app_update::testhilfe
