#include "app_update_fixture.h"

#include "core/file_ops.h"

namespace quorvel::app_update::testhilfe {
namespace {

class Wiederaufnahme : public AppUpdateTest {
 protected:
  // A large-v3 user of this release, due for the one-time return.
  static Json voll() { return legacy({{"asr_profile", "full_v3"}}); }
  // Lets the resumed worker end and joins it.
  void fertig_bis(const std::string& phase) {
    ASSERT_TRUE(bis(phase));
    job->suspend();
  }
  std::string roh() {
    std::string text;
    file_ops::read(pfad, text);
    return text;
  }
};

TEST_F(Wiederaufnahme, APackageJobWaitsForTheRecogniserAndEndsReady) {
  dienst();
  hinterlegen("1.0.60", "restart");
  auftrag("1.0.60");
  ASSERT_TRUE(job->resume());
  EXPECT_TRUE(job->running());
  fertig_bis("ready");
  EXPECT_EQ(phasen(), (S{"restart", "ready"}));
  EXPECT_EQ(datei_phase(), "ready");
  EXPECT_FALSE(job->running());
  EXPECT_EQ(bereit_gemacht.load(), 1);
  EXPECT_TRUE(ziele.empty());
  std::lock_guard l(anzeige->m);
  EXPECT_EQ(anzeige->angehaengt.size(), 1u);
  EXPECT_TRUE(anzeige->gestartet.empty()) << "the old version started it";
  EXPECT_EQ(anzeige->beendet, 1);
}

TEST_F(Wiederaufnahme, JobsThatDoNotRunAreLeftAloneOrShown) {
  struct Fall {
    const char* name;
    std::optional<std::string> phase;  // none: no file
    Json mehr;
    bool schalter;
    std::string danach;  // phase in the file afterwards
    std::string gezeigt;  // phase shown
    bool zeigt_modell;
  };
  const std::vector<Fall> faelle = {
      {"no job", std::nullopt, Json::object(), false, "", "", false},
      {"ready", "ready", Json::object(), false, "ready", "", false},
      {"cancelled", "cancelled", Json::object(), false, "cancelled", "", false},
      {"failed package job", "error", Json::object(), false, "error", "error", false},
      {"failed return", "error", {{"rueckkehr", true}}, false, "error", "error", true},
      {"failed model job, model no longer delivered", "error", {{"includes_pelko", true}}, false, "cancelled", "",
       false},
      {"failed model job", "error", {{"includes_pelko", true}}, true, "error", "error", true},
  };
  for (const Fall& f : faelle) {
    asr_policy::_set_neues_pelko_for_tests(f.schalter);
    std::filesystem::remove(pfad);
    if (f.phase) hinterlegen("1.0.60", *f.phase, f.mehr);
    dienst();
    auftrag("1.0.60");
    {
      std::lock_guard l(m);
      infos.clear();
    }
    EXPECT_FALSE(job->resume()) << f.name;
    EXPECT_EQ(datei_phase(), f.danach) << f.name;
    EXPECT_EQ(job->info()["phase"], f.gezeigt) << f.name;
    if (!f.gezeigt.empty()) {
      EXPECT_EQ(job->info()["includes_pelko"], f.zeigt_modell) << f.name;
      EXPECT_EQ(job->info()["error"], "T:update.failed.sub") << f.name;
    }
    EXPECT_FALSE(job->running()) << f.name;
  }
}

TEST_F(Wiederaufnahme, AJobOfANewerVersionWaitsUntouched) {
  dienst();
  hinterlegen("1.0.61", "download");
  const std::string vorher = roh();
  auftrag("1.0.60");
  EXPECT_FALSE(job->resume());
  EXPECT_EQ(roh(), vorher);
  EXPECT_TRUE(phasen().empty());
}

TEST_F(Wiederaufnahme, TheModelIsPreparedAndSwitchedAfterTheRestart) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  hinterlegen("1.0.60", "restart", {{"includes_pelko", true}});
  auftrag("1.0.60");
  ASSERT_TRUE(job->resume());
  fertig_bis("ready");
  EXPECT_EQ(phasen(), (S{"model_check", "model_download", "model_waiting", "model_load", "ready"}));
  EXPECT_EQ(asr_policy::profile(*cfg), asr_policy::FULL);
  EXPECT_EQ(aktiviert.size(), 1u);
  EXPECT_EQ(datei_phase(), "ready");
}

TEST_F(Wiederaufnahme, AModelAlreadySwitchedGoesStraightToReadiness) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst(voll());
  hinterlegen("1.0.60", "model_waiting", {{"includes_pelko", true}});
  auftrag("1.0.60");
  ASSERT_TRUE(job->resume());
  fertig_bis("ready");
  EXPECT_EQ(phasen(), (S{"model_check", "model_load", "ready"}));
  EXPECT_TRUE(ziele.empty());
  EXPECT_TRUE(aktiviert.empty());
}

TEST_F(Wiederaufnahme, AModelJobThatNoLongerFitsFails) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  hinterlegen("1.0.60", "restart", {{"includes_pelko", true}, {"fingerprint", std::string(64, 'a')}});
  auftrag("1.0.60");
  EXPECT_FALSE(job->resume());
  EXPECT_EQ(datei_phase(), "error");
  EXPECT_EQ(zeilen("fehler ohne Ausnahme"), 1u);
  EXPECT_FALSE(job->running());
}

TEST_F(Wiederaufnahme, TheReturnRunsVisiblyAsAJobOfItsOwn) {
  dienst(voll());
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  const Json neu = datei();
  EXPECT_EQ(neu["rueckkehr"], true);
  EXPECT_EQ(neu["auto"], true);
  EXPECT_EQ(neu["adopted"], true);
  EXPECT_EQ(neu["includes_pelko"], false);
  EXPECT_EQ(neu["phase"], "restart");
  EXPECT_EQ(neu["version"], "1.0.60");
  ASSERT_TRUE(job->resume());
  EXPECT_TRUE(job->rueckkehr_gezeigt());
  fertig_bis("ready");
  EXPECT_EQ(phasen(), (S{"model_check", "model_waiting", "model_load", "ready"}));
  EXPECT_EQ(ziele.at(0)["asr_profile"], "legacy");
  EXPECT_EQ(asr_policy::profile(*cfg), asr_policy::LEGACY);
  EXPECT_FALSE(datei().contains("adopted")) << "removed once its display started";
  {
    std::lock_guard l(anzeige->m);
    EXPECT_EQ(anzeige->gestartet, S{neu["id"].get<std::string>()});
  }
  EXPECT_FALSE(job->adopt_rueckkehr()) << "once per version";
}

TEST_F(Wiederaufnahme, AReturnCancelledElsewhereFailsTheJob) {
  beim_laden = [this](const downloader::Progress&) { svc->cancel(); };
  dienst(voll());
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  ASSERT_TRUE(job->resume());
  fertig_bis("error");
  EXPECT_EQ(datei_phase(), "error");
  EXPECT_EQ(zeilen("fehler Auftragsfehler bei wiederaufnahme.cpp:"), 1u);
}

TEST_F(Wiederaufnahme, ASuspendedReturnIsResumedAtTheNextStart) {
  laden_halten = true;
  dienst(voll());
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  ASSERT_TRUE(job->resume());
  ASSERT_TRUE(geladen(1));
  job->suspend();
  EXPECT_FALSE(job->running() && job->info()["phase"] == "ready");
  loslassen();
  const S gezeigt = phasen();
  EXPECT_EQ(std::count(gezeigt.begin(), gezeigt.end(), "ready"), 0);
  EXPECT_EQ(std::count(gezeigt.begin(), gezeigt.end(), "error"), 0);
  EXPECT_EQ(datei_phase(), "restart");

  neustart("1.0.60");
  EXPECT_FALSE(job->adopt_rueckkehr()) << "the job of this version carries it";
  ASSERT_TRUE(job->resume());
  fertig_bis("ready");
  EXPECT_EQ(datei_phase(), "ready");
}

TEST_F(Wiederaufnahme, AdoptionsMakeAtMostOneJobPerVersion) {
  asr_policy::_set_neues_pelko_for_tests(true);
  dienst();
  auftrag("1.0.62");
  EXPECT_FALSE(job->adopt_installed_update("1.0.61")) << "a receipt of another version";
  EXPECT_FALSE(job->adopt_installed_update(""));
  ASSERT_TRUE(job->adopt_installed_update("1.0.62"));
  Json r = datei();
  EXPECT_EQ(r["adopted"], true);
  EXPECT_EQ(r["includes_pelko"], true);
  EXPECT_EQ(r["phase"], "restart");
  EXPECT_FALSE(r.contains("auto"));
  EXPECT_FALSE(job->adopt_installed_update("1.0.62")) << "a job is present";
  EXPECT_FALSE(job->adopt_pending_pelko()) << "a job of this version";

  hinterlegen("1.0.62", "ready", {{"includes_pelko", true}});
  auftrag("1.0.62");
  EXPECT_FALSE(job->adopt_pending_pelko());

  hinterlegen("1.0.61", "error");
  auftrag("1.0.62");
  ASSERT_TRUE(job->adopt_pending_pelko());
  r = datei();
  EXPECT_EQ(r["version"], "1.0.62");
  EXPECT_EQ(r["auto"], true);
  EXPECT_EQ(r["adopted"], true);
  EXPECT_EQ(r["includes_pelko"], true);

  asr_policy::_set_neues_pelko_for_tests(false);
  std::filesystem::remove(pfad);
  auftrag("1.0.62");
  EXPECT_FALSE(job->adopt_installed_update("1.0.62"));
  EXPECT_FALSE(job->adopt_pending_pelko());
  EXPECT_FALSE(job->adopt_rueckkehr()) << "no return is due";
  EXPECT_FALSE(std::filesystem::exists(pfad));
}

TEST_F(Wiederaufnahme, TheUpdateThatBroughtThisVersionCarriesTheReturn) {
  dienst(voll());
  const Json alt = hinterlegen("1.0.60", "restart", {{"includes_pelko", true}});
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  const Json r = datei();
  EXPECT_EQ(r["id"], alt["id"]);
  EXPECT_EQ(r["rueckkehr"], true);
  EXPECT_EQ(r["includes_pelko"], false);
  EXPECT_EQ(r["auto"], true);
  EXPECT_FALSE(r.contains("adopted"));
  ASSERT_TRUE(job->resume());
  fertig_bis("ready");
  std::lock_guard l(anzeige->m);
  EXPECT_TRUE(anzeige->gestartet.empty()) << "no second display";
  EXPECT_EQ(anzeige->angehaengt.size(), 1u);
}

TEST_F(Wiederaufnahme, AFailedReturnOfThisVersionIsNotRepeated) {
  dienst(voll());
  hinterlegen("1.0.60", "error", {{"rueckkehr", true}, {"auto", true}});
  auftrag("1.0.60");
  EXPECT_FALSE(job->adopt_rueckkehr());
  EXPECT_FALSE(job->resume());
  EXPECT_EQ(job->info()["phase"], "error");
  EXPECT_FALSE(job->rueckkehr_gezeigt()) << "the background return may run";
  ASSERT_TRUE(job->dismiss_error());
  EXPECT_EQ(datei_phase(), "cancelled");
  neustart("1.0.60");
  EXPECT_FALSE(job->resume());
  EXPECT_TRUE(phasen().empty());
}

TEST_F(Wiederaufnahme, TheOwnViewEndsTheNativeDisplayOnce) {
  dienst();
  hinterlegen("1.0.60", "restart");
  optionen.ensure_ready = [](const AppUpdate::Abbruchwarten& abgebrochen) {
    while (!abgebrochen(AppUpdate::TAKT)) {
    }
  };
  auftrag("1.0.60");
  EXPECT_FALSE(job->overlay_sichtbar()) << "before resume";
  ASSERT_TRUE(job->resume());
  EXPECT_TRUE(job->overlay_sichtbar());
  EXPECT_FALSE(job->overlay_sichtbar());
  EXPECT_EQ(zeilen("anzeige: eigene Anzeige sichtbar, natives Fenster wird beendet"), 1u);
  job->suspend();
  std::lock_guard l(anzeige->m);
  EXPECT_EQ(anzeige->beendet, 1);
}

TEST_F(Wiederaufnahme, ADisplayThatDoesNotComeUpFailsTheAdoptedJob) {
  dienst(voll());
  auftrag("1.0.60");
  ASSERT_TRUE(job->adopt_rueckkehr());
  anzeige->start_fehler = true;
  EXPECT_FALSE(job->resume());
  EXPECT_FALSE(job->running());
  EXPECT_EQ(datei_phase(), "error");
  EXPECT_EQ(zeilen("fehler system_error"), 1u);
}

}  // namespace
}  // namespace quorvel::app_update::testhilfe
