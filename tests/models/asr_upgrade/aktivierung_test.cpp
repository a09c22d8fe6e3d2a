#include "upgrade_fixture.h"
#include "core/config_abgeleitet.h"

namespace quorvel::asr_upgrade::testhilfe {
namespace {

using S = std::vector<std::string>;

class Aktivierung : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    asr_policy::_set_neues_pelko_for_tests(true);
    hooks.cleanup = [this] {
      std::lock_guard lock(m);
      ++aufgeraeumt;
      if (cleanup_fehler) throw std::runtime_error("Datei gesperrt");
    };
    // The controller's switch stores the patch, as the real one does.
    beim_schalten = [this](const Patch& patch) {
      for (const auto& [key, wert] : patch.items()) cfg->set(key, wert);
    };
  }
  int aufgeraeumt = 0;
  bool cleanup_fehler = false;
};

TEST_F(Aktivierung, AnAgreedUpgradeDownloadsWaitsSwitchesAndCleansUp) {
  beim_laden = [](const downloader::Progress& report) {
    report.phase("download");
    report.report(50, 100);
    report.report(100, 100);
  };
  bauen();
  svc->set_runtime_variant("vulkan");
  zustaende.clear();
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(wechsel(), (S{"download", "verifying", "waiting", "loading", "cleanup", "ready"}));
  EXPECT_EQ(states()[0], "download") << "published by start itself";

  ASSERT_EQ(ziele.size(), 1u);
  EXPECT_EQ(ziele[0]["asr_profile"], "full_v3");
  EXPECT_EQ(ziele[0]["asr_runtime_variant"], "vulkan");
  ASSERT_EQ(aktiviert.size(), 1u);
  EXPECT_EQ(aktiviert[0], asr_policy::activation_patch(*cfg));
  EXPECT_EQ(gespeichert.at(0), (Json{{"asr_upgrade_approved", asr_policy::UPGRADE_ID}}));
  EXPECT_EQ(aufgeraeumt, 1);
  EXPECT_EQ(letzte.active_profile, "full_v3");
  EXPECT_TRUE(letzte.approved);
  EXPECT_FALSE(svc->start()) << "nothing more to offer";
}

TEST_F(Aktivierung, ARecordingInTheWayPutsThePatchBackTwice) {
  int versuche = 0;
  const auto schalten = beim_schalten;
  beim_schalten = [&](const Patch& patch) {
    if (++versuche <= 2) throw ActivationBusy("Diktatstart noch aktiv");
    schalten(patch);
  };
  bauen();
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(wechsel(), (S{"download", "waiting", "loading", "waiting", "loading", "waiting", "loading", "cleanup",
                          "ready"}));
  ASSERT_EQ(aktiviert.size(), 3u);
  EXPECT_EQ(aktiviert[0], aktiviert[1]);
  EXPECT_EQ(aktiviert[1], aktiviert[2]);
}

TEST_F(Aktivierung, ARunningDictationIsWaitedOutQuietly) {
  busy_bis = std::chrono::seconds(10);
  bauen();
  ASSERT_TRUE(svc->start());
  fertig();
  // One attempt every 0.25 s of the virtual clock for 10 s.
  EXPECT_GE(busy_fragen, 39);
  EXPECT_LE(busy_fragen, 42);
  EXPECT_EQ(wechsel(), (S{"download", "waiting", "loading", "cleanup", "ready"}));
  EXPECT_EQ(std::count(zustaende.begin(), zustaende.end(), "waiting"), 1) << "refusals publish nothing";
}

TEST_F(Aktivierung, ACancelEndsEachPhaseBeforeTheSwitchInIdle) {
  struct Fall {
    const char* name;
    std::function<void(UpgradeService&, const downloader::Progress&)> beim_laden;
    bool zustimmung;
  };
  const Fall faelle[] = {
      {"while downloading",
       [](UpgradeService& s, const downloader::Progress& report) {
         report.report(1, 10);
         s.cancel();
         report.report(2, 10);
       },
       true},
      {"as provision returns", [](UpgradeService& s, const downloader::Progress&) { s.cancel(); }, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    gespeichert.clear();
    beim_laden = [&](const downloader::Progress& report) { f.beim_laden(*svc, report); };
    bauen();
    ASSERT_TRUE(svc->start());
    fertig();
    EXPECT_EQ(states().back(), "idle");
    EXPECT_TRUE(aktiviert.empty());
    EXPECT_EQ(cfg->get("asr_upgrade_approved", ""), asr_policy::UPGRADE_ID) << "the agreement stays";
    EXPECT_TRUE(svc->start()) << "a new start is possible at once";
    svc->cancel();
    fertig();
  }
}

TEST_F(Aktivierung, ACancelRightAfterStartIsNotUndoneByTheWorker) {
  bauen();
  bool einmal = true;
  bei_meldung = [&](const Status& s) {
    if (s.state == "download" && einmal) {
      einmal = false;
      EXPECT_TRUE(svc->cancel());
    }
  };
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(states().back(), "idle");
  EXPECT_TRUE(ziele.empty()) << "nothing was fetched";
  EXPECT_TRUE(gespeichert.empty()) << "no agreement recorded";
}

TEST_F(Aktivierung, CancelIsRefusedDuringTheSwitchAndAcceptedEverywhereElse) {
  const auto schalten = beim_schalten;
  beim_schalten = [this, schalten](const Patch& patch) {
    EXPECT_FALSE(svc->cancel());
    schalten(patch);
  };
  hooks.cleanup = [this] { EXPECT_FALSE(svc->cancel()); };
  bauen();
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(states().back(), "ready");

  svc->_publish("error", "alt");
  EXPECT_TRUE(svc->cancel());
  EXPECT_EQ(letzte.state, "idle");
  EXPECT_EQ(letzte.error, "");
}

TEST_F(Aktivierung, ACancelDuringTheWaitEndsTheWorkerAtOnce) {
  busy_bis = std::chrono::hours(1);
  bauen();
  ASSERT_TRUE(svc->start());
  ASSERT_TRUE(erreicht("waiting"));
  EXPECT_TRUE(svc->cancel());
  fertig();
  EXPECT_TRUE(aktiviert.empty());
  EXPECT_EQ(states().back(), "idle");
}

TEST_F(Aktivierung, AChangedTargetDuringTheWaitFails) {
  busy_bis = std::chrono::seconds(1);
  bauen();
  bei_meldung = [this](const Status& s) {
    if (s.state == "waiting") cfg->set("model_size", "large-v3");
  };
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(states().back(), "error");
  EXPECT_EQ(letzte.error, std::string(FEHLER_SATZ) + " (E-201)");
  EXPECT_TRUE(aktiviert.empty());
}

TEST_F(Aktivierung, FailuresEndInErrorAndFreeTheService) {
  struct Fall {
    const char* name;
    std::function<void()> einrichten;
    std::size_t geladen;
  };
  const Fall faelle[] = {
      {"agreement not saved",
       [this] { beim_speichern = [](const Json&) { throw std::ios_base::failure("Modellstand wurde nicht gespeichert"); }; },
       0},
      {"download failed",
       [this] {
         beim_laden = [](const downloader::Progress&) { throw std::runtime_error("netz"); };
       },
       1},
      {"switch failed", [this] { beim_schalten = [](const Patch&) { throw std::runtime_error("Modellprobe ohne Ausgabe"); }; },
       1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ziele.clear();
    f.einrichten();
    bauen();
    ASSERT_TRUE(svc->start());
    fertig();
    EXPECT_EQ(states().back(), "error");
    EXPECT_EQ(ziele.size(), f.geladen);
    EXPECT_FALSE(svc->info().busy);
    beim_speichern = nullptr;
    beim_laden = nullptr;
    beim_schalten = [this](const Patch& patch) {
      for (const auto& [key, wert] : patch.items()) cfg->set(key, wert);
    };
  }
}

TEST_F(Aktivierung, TheWorkerOfAFailedPreparationStaysForOneWait) {
  beim_laden = [](const downloader::Progress&) { throw std::runtime_error("netz"); };
  bauen();
  std::optional<bool> waehrenddessen;
  bei_meldung = [&](const Status& s) {
    if (s.state == "error") waehrenddessen = svc->start();
  };
  ASSERT_TRUE(svc->start());
  fertig();
  EXPECT_EQ(waehrenddessen, false);
  bei_meldung = nullptr;
  EXPECT_TRUE(svc->start());
}

TEST_F(Aktivierung, TheCleanupRunsAfterAFullSwitchOrWhileTheOfferingIsNotShipped) {
  struct Fall {
    const char* name;
    bool ausgeliefert;
    Patch patch;
    bool mit_cleanup;
    S ende;
  };
  const Fall faelle[] = {
      {"back to legacy, shipped", true, Patch{{"asr_profile", "legacy"}}, true, S{"loading", "ready"}},
      {"back to legacy, not shipped", false, Patch{{"asr_profile", "legacy"}}, true, S{"loading", "cleanup", "ready"}},
      {"no cleanup callable", false, Patch{{"asr_profile", "legacy"}}, false, S{"loading", "ready"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    asr_policy::_set_neues_pelko_for_tests(f.ausgeliefert);
    if (!f.mit_cleanup) hooks.cleanup = nullptr;
    bauen(legacy({{"asr_profile", "full_v3"}}));
    ASSERT_TRUE(svc->rollback(f.patch));
    fertig();
    S w = wechsel();
    EXPECT_EQ(S(w.end() - static_cast<long>(f.ende.size()), w.end()), f.ende);
  }
  cleanup_fehler = true;
  hooks.cleanup = [this] { throw std::runtime_error("Datei gesperrt"); };
  bauen(legacy({{"asr_profile", "full_v3"}}));
  ASSERT_TRUE(svc->rollback(Patch{{"asr_profile", "legacy"}}));
  fertig();
  EXPECT_EQ(states().back(), "ready") << "a failing cleanup leaves the switch standing";
}

TEST_F(Aktivierung, RefusalsChangeNothing) {
  struct Fall {
    const char* name;
    bool ausgeliefert;
    Json daten;
    const char* state;
  };
  const Fall faelle[] = {
      {"not shipped", false, legacy(), nullptr},
      {"already full", true, legacy({{"asr_profile", "full_v3"}}), nullptr},
      {"quote not ready", true, legacy({{"engine_variant", ""}}), nullptr},
      {"busy", true, legacy(), "waiting"},
      {"loading", true, legacy(), "loading"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    asr_policy::_set_neues_pelko_for_tests(f.ausgeliefert);
    bauen(f.daten);
    if (f.state) svc->_publish(f.state);
    const std::size_t vorher = states().size();
    EXPECT_FALSE(svc->start());
    EXPECT_EQ(states().size(), vorher);
  }
}

TEST_F(Aktivierung, APreparationWithTheEventSetDoesNothing) {
  bauen();
  svc->cancel();
  zustaende.clear();
  svc->prepare_inline(false);
  EXPECT_EQ(states(), (S{"idle"}));
  EXPECT_TRUE(gespeichert.empty());
  EXPECT_TRUE(ziele.empty());
  EXPECT_EQ(cfg->get("asr_upgrade_approved", ""), "");
}

TEST_F(Aktivierung, WithoutASaveCallableTheSettingsObjectSaves) {
  hooks.save = nullptr;
  config::config_path_neu_bestimmen();
  bauen(legacy({{"asr_profile", "full_v3"}}));
  asr_policy::_set_neues_pelko_for_tests(false);
  ASSERT_TRUE(svc->rueckkehr());
  fertig();
  EXPECT_EQ(states().back(), "ready");
  EXPECT_EQ(config::saved_asr_config().value("asr_rueckkehr", ""), asr_policy::RUECKKEHR_ID);
}

}  // namespace
}  // namespace quorvel::asr_upgrade::testhilfe
