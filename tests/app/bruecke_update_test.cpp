// The bridge's update display against a scripted updater: the policy as
// shown and its escape, the update settings, the check states, the
// installation display with its way back, the job's model progress, the
// release notes and the news window from a feed on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "config_folder.h"
#include "core/branding.h"
#include "core/config.h"
#include "fake_release_host.h"
#include "platform/presence.h"
#include "platform/shell_open.h"
#include "platform/clock.h"
#include "qt_app.h"
#include "update/aktualisierer.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// An updater that answers checks and installations as the test says, and
// records what it was asked. The installation reports from its own thread.
class SkriptUpdater : public update::Aktualisierer {
 public:
  std::string available_version() const override {
    std::lock_guard l(m);
    return angeboten;
  }
  void check_async(BeiAngebot on_update, BeiLage on_lage) override {
    if (pruefung_wirft) throw std::runtime_error("kein Netz");
    on_lage(lage, grund);
    on_update(gefunden);
  }
  void download_quiet() override { ++downloads; }
  bool apply_and_restart(const Rueckrufe& r) override {
    ++installationen;
    if (!startet) {
      if (meldet_fehler) r.on_error("Paket passt nicht zur Notiz");
      return false;
    }
    std::thread([r] {
      r.on_phase("download");
      r.on_progress(40);
      r.on_phase("install");
      r.on_exit();
    }).join();
    return true;
  }

  mutable std::mutex m;
  std::string angeboten, lage = "aktuell", grund, gefunden;
  bool pruefung_wirft = false, startet = true, meldet_fehler = false;
  std::atomic<int> downloads{0}, installationen{0};
};

template <class Bedingung>
bool bis(Bedingung bedingung) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class BrueckeUpdate : public testing::ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    testing::qt_app<QCoreApplication>();
    platform::sim_shell_leeren();
    platform::set_simulated_power_status(platform::PowerStatus{false, std::nullopt, false});
    cfg = std::make_unique<config::Config>();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(cfg.get());
    b->set_updater(updater);
    // Release notes are asked of a feed of our own, which knows none.
    update::setze_feed_url(leerer_feed.basis());
  }
  void TearDown() override {
    b.reset();
    platform::set_simulated_power_status(std::nullopt);
    update::setze_feed_url(std::nullopt);
    ConfigFolderTest::TearDown();
  }
  void gefunden(const std::string& version, bool kritisch) {
    updater->lage = "verfuegbar";
    updater->gefunden = version;
    updater->last_critical = kritisch;
    QSignalSpy ergebnis(b.get(), &fenster::Hauptbruecke::_updateFound);
    b->checkForUpdates();
    ASSERT_TRUE(bis([&] { return ergebnis.count() == 1; }));
    // Its release notes have arrived too.
    ASSERT_TRUE(bis([&] { return b->arbeit_laufend() == 0; }));
    QCoreApplication::processEvents();
  }
  static Json sperrend(const std::string& ziel) {
    return Json{{"art", "pflicht"}, {"ziel", ziel}, {"sperren", true}, {"zeigen", false}, {"spaeter_moeglich", true}};
  }

  testing::FakeReleaseHost leerer_feed;
  std::shared_ptr<SkriptUpdater> updater = std::make_shared<SkriptUpdater>();
  std::unique_ptr<config::Config> cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

TEST_F(BrueckeUpdate, APolicyIsShownOnceAndAnAbsentOneIsNone) {
  QSignalSpy policy(b.get(), &fenster::Hauptbruecke::updatePolicyChanged);
  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  const Json p{{"art", "empfohlen"}, {"ziel", "2.0"}, {"zeigen", true}};
  b->set_update_policy(p);
  b->set_update_policy(Json{{"zeigen", true}, {"ziel", "2.0"}, {"art", "empfohlen"}});  // same, another order
  EXPECT_EQ(policy.count(), 1);
  EXPECT_EQ(update.count(), 1);
  // From a worker the map arrives on the interface thread.
  std::thread([&] { b->set_update_policy(nullptr); }).join();
  EXPECT_EQ(b->update_policy(), p);
  ASSERT_TRUE(bis([&] { return policy.count() == 2; }));
  EXPECT_EQ(b->_get_update_policy(), (QVariantMap{{"art", "keine"}}));
}

TEST_F(BrueckeUpdate, PostponingAndTheSeenPreWarningReachTheControllersOperationsOnlyWhenTheyApply) {
  int aufschub = 0;
  std::vector<int> gesehen;
  b->set_update_policy_spaeter([&] { ++aufschub; });
  b->set_update_policy_gesehen([&](int tage) { gesehen.push_back(tage); });
  b->set_update_policy(Json{{"art", "pflicht"}, {"sperren", true}, {"vorwarnung", 7}});
  b->postponeUpdate();
  b->updatePolicySeen(3);
  b->updatePolicySeen(7);
  EXPECT_EQ(aufschub, 0) << "a blocking policy cannot be postponed";
  EXPECT_EQ(gesehen, std::vector<int>{7});
  b->set_update_policy(Json{{"art", "empfohlen"}, {"vorwarnung", 7}});
  b->postponeUpdate();
  b->updatePolicySeen(7);
  EXPECT_EQ(aufschub, 1);
  EXPECT_EQ(gesehen, std::vector<int>{7}) << "only a mandatory update's pre-warning";
}

// Two failed installations of a mandatory update offer the escape: the
// archive opens, the display goes, and only that version stops blocking.
TEST_F(BrueckeUpdate, TheEscapeAfterTwoFailuresLiftsTheLockOfThatVersionOnly) {
  gefunden("2.0", true);
  EXPECT_TRUE(b->_get_update_critical());
  updater->startet = false;
  updater->meldet_fehler = true;
  b->applyUpdate();
  ASSERT_TRUE(bis([&] { return b->updatePhase() == "error"; }));
  EXPECT_FALSE(b->_get_update_escape());
  b->escapeCriticalUpdate();
  EXPECT_TRUE(platform::sim_shell_geoeffnet().empty()) << "no escape after one failure";
  b->cancelUpdate();
  b->applyUpdate();
  ASSERT_TRUE(bis([&] { return b->updatePhase() == "error"; }));
  EXPECT_EQ(b->_get_update_error(), "Paket passt nicht zur Notiz");
  EXPECT_TRUE(b->_get_update_escape()) << "each failure counted once";

  b->set_update_policy(sperrend("2.0"));
  std::vector<std::string> folge;
  QObject::connect(b.get(), &fenster::Hauptbruecke::criticalUpdateReleased,
                   [&](const QString& v) { folge.push_back("released " + v.toStdString()); });
  QObject::connect(b.get(), &fenster::Hauptbruecke::updateChanged, [&] { folge.push_back("changed"); });
  b->escapeCriticalUpdate();
  EXPECT_EQ(folge, (std::vector<std::string>{"released 2.0", "changed"}));
  EXPECT_EQ(platform::sim_shell_geoeffnet(), std::vector<std::string>{branding::archiv_url()});
  EXPECT_FALSE(b->updateApplying());
  EXPECT_FALSE(b->_get_update_critical());
  const Json geloest = b->update_policy();
  EXPECT_EQ(geloest["sperren"], false);
  EXPECT_EQ(geloest["zeigen"], true);
  EXPECT_EQ(geloest["spaeter_moeglich"], false);
  EXPECT_EQ(geloest["ausweg"], true);

  gefunden("2.1", true);
  EXPECT_TRUE(b->_get_update_critical()) << "a newer version can be mandatory";
  b->set_update_policy(sperrend("2.1"));
  EXPECT_EQ(b->update_policy(), sperrend("2.1")) << "another version blocks as it says";
  b->set_update_policy(sperrend("2.0"));
  EXPECT_EQ(b->update_policy()["sperren"], false) << "the escaped target stays open";
  gefunden("2.0", true);
  EXPECT_FALSE(b->_get_update_critical()) << "the escaped one never again";
}

TEST_F(BrueckeUpdate, AStoppedVersionIsNeitherOfferedNorInstalled) {
  b->set_update_policy(Json{{"art", "empfohlen"}, {"unterdrueckt", true}});
  {
    std::lock_guard l(updater->m);
    updater->angeboten = "3.0";
  }
  EXPECT_FALSE(b->_update_gestoppt()) << "without a target nothing is stopped";
  b->set_update_policy(Json{{"art", "empfohlen"}, {"unterdrueckt", true}, {"ziel", "3.0"}});
  EXPECT_TRUE(b->_update_gestoppt()) << "the updater's offer counts while no check found one";
  gefunden("3.0", false);
  EXPECT_FALSE(b->_get_update_available());
  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  ::testing::internal::CaptureStdout();
  b->applyUpdate();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[update] angebotene Fassung ist pausiert oder zurueckgezogen\n");
  EXPECT_EQ(updater->installationen.load(), 0);
  EXPECT_EQ(update.count(), 1);
  EXPECT_FALSE(b->updateApplying());
}

TEST_F(BrueckeUpdate, TheCheckStateFollowsTheSituationNotJustTheVersion) {
  b->set_updater(nullptr);
  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  b->checkForUpdates();
  EXPECT_EQ(b->_get_update_state(), "unreachable");
  EXPECT_EQ(update.count(), 1) << "never through checking";
  b->set_updater(updater);

  cfg->set("update_last_check", 1700000000);
  struct Fall {
    const char* lage;
    const char* version;
    const char* zustand;
  };
  for (const Fall f : {Fall{"unerreichbar", "", "unreachable"}, Fall{"aktuell", "", "uptodate"},
                       Fall{"verfuegbar", "2.1", "available"}}) {
    SCOPED_TRACE(f.lage);
    updater->lage = f.lage;
    updater->gefunden = f.version;
    b->checkForUpdates();
    EXPECT_EQ(b->_get_update_state(), "checking");
    ASSERT_TRUE(bis([&] { return b->_get_update_state() != "checking"; }));
    // The version follows its situation: both must have arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(b->_get_update_state(), f.zustand);
    EXPECT_EQ(b->_get_update_version(), f.version);
    EXPECT_EQ(b->_get_update_available(), *f.version != '\0');
  }
  updater->pruefung_wirft = true;
  b->checkForUpdates();
  EXPECT_EQ(b->_get_update_state(), "error");
}

TEST_F(BrueckeUpdate, AnInstallationReportsItsPhasesFromTheUpdatersThreadAndEndsTheProgram) {
  gefunden("2.1", false);
  QSignalSpy ende(b.get(), &fenster::Hauptbruecke::updateExitRequested);
  std::vector<std::string> phasen;
  QObject::connect(b.get(), &fenster::Hauptbruecke::updateChanged, [&] { phasen.push_back(b->updatePhase().toStdString()); });
  b->applyUpdate();
  EXPECT_TRUE(b->updateApplying());
  ASSERT_TRUE(bis([&] { return ende.count() == 1; }));
  EXPECT_EQ(phasen, (std::vector<std::string>{"download", "download", "download", "install"}));
  EXPECT_EQ(b->updateProgress(), 40);
  EXPECT_TRUE(b->updateProgressKnown());
  b->cancelUpdate();
  EXPECT_EQ(b->updatePhase(), "install") << "a running installation cannot be cancelled";

  b->_on_update_progress(150);
  EXPECT_EQ(b->updateProgress(), 100);
  b->_on_update_progress(-5);
  EXPECT_EQ(b->updateProgress(), 0);
  b->_on_update_phase("error", QString(500, QChar(0x00E4)));
  EXPECT_EQ(b->_get_update_error(), QString(300, QChar(0x00E4)));
  b->cancelUpdate();
  EXPECT_FALSE(b->updateApplying());
  EXPECT_EQ(b->updatePhase(), "");
  EXPECT_EQ(b->_get_update_state(), "error") << "the check state keeps the failure";
}

// The updater may decline without a word of its own: the display says so
// instead of standing on "download".
TEST_F(BrueckeUpdate, ADeclinedInstallationShowsTheFailureWithItsWayBack) {
  gefunden("2.1", false);
  updater->startet = false;
  b->applyUpdate();
  EXPECT_EQ(b->updatePhase(), "error");
  EXPECT_TRUE(b->updateApplying());
  EXPECT_FALSE(b->_get_update_error().isEmpty());
  b->cancelUpdate();
  EXPECT_FALSE(b->updateApplying());
}

TEST_F(BrueckeUpdate, TheUpdateSettingsAreReadNormalisedAndWrittenOnlyWhenValid) {
  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  b->setUpdateMode(" auto ");
  EXPECT_EQ(cfg->get("update_mode"), "auto");
  const int nach_auto = update.count();
  b->setUpdateMode("Manual");
  b->setUpdateMode("immer");
  EXPECT_EQ(cfg->get("update_mode"), "auto");
  EXPECT_EQ(update.count(), nach_auto) << "invalid input emits nothing";
  cfg->set("update_mode", "irgendwas");
  EXPECT_EQ(b->_get_update_mode(), "ask");

  const auto jetzt = static_cast<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  b->pauseUpdates(2000);
  EXPECT_GE(b->_get_update_pause_bis(), jetzt + 30LL * 86400);
  EXPECT_LE(b->_get_update_pause_bis(), jetzt + 30LL * 86400 + 5) << "at most 30 days, not 2000 hours";
  EXPECT_EQ(b->_update_laden_grund(), "pause");
  b->pauseUpdates(QString("bald"));
  EXPECT_GT(b->_get_update_pause_bis(), 0);
  b->pauseUpdates(0);
  EXPECT_EQ(b->_get_update_pause_bis(), 0);
  cfg->set("update_pause_bis", jetzt - 60);
  EXPECT_EQ(b->_get_update_pause_bis(), 0);
  EXPECT_EQ(b->_update_laden_grund(), "");

  b->setUpdateAkkuMin(150);
  EXPECT_EQ(cfg->get("update_akku_min"), 100);
  b->setUpdateAkkuMin(-5);
  EXPECT_EQ(cfg->get("update_akku_min"), 0);
  b->setUpdateAkkuMin(QString("viel"));
  EXPECT_EQ(cfg->get("update_akku_min"), 0);
  cfg->set("update_akku_min", "dreissig");
  EXPECT_EQ(b->_get_update_akku_min(), 30);
  cfg->set("update_akku_min", " 45 ");
  EXPECT_EQ(b->_get_update_akku_min(), 45);
  cfg->set("update_akku_min", 45.9);
  EXPECT_EQ(b->_get_update_akku_min(), 45);

  cfg->set("update_laden", " NetzStrom ");
  EXPECT_EQ(b->_get_update_laden(), "netzstrom");
  cfg->set("update_laden", "nachts");
  EXPECT_EQ(b->_get_update_laden(), "auto");
  b->setUpdateLaden(" Manuell");
  EXPECT_EQ(cfg->get("update_laden"), "manuell");
  b->setUpdateLaden("nachts");
  EXPECT_EQ(cfg->get("update_laden"), "manuell");
}

TEST_F(BrueckeUpdate, WhatHoldsTheBackgroundFetchBack) {
  struct Fall {
    const char* name;
    platform::PowerStatus strom;
    const char* laden;
    bool kritisch;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {"desktop, mains only", {false, std::nullopt, std::nullopt}, "netzstrom", false, ""},
      {"unknown power", {std::nullopt, std::nullopt, std::nullopt}, "netzstrom", false, ""},
      {"by hand", {false, std::nullopt, false}, "manuell", false, "laden-manuell"},
      {"by hand, mandatory", {false, std::nullopt, false}, "manuell", true, ""},
      {"battery, mains only", {true, 80, false}, "netzstrom", false, "nur-netzstrom"},
      {"battery, saver", {true, 80, true}, "auto", false, "energiesparen"},
      {"battery weak", {true, 20, false}, "auto", false, "akku-schwach"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    platform::set_simulated_power_status(f.strom);
    cfg->set("update_laden", f.laden);
    updater->last_critical = f.kritisch;
    EXPECT_EQ(b->_update_laden_grund(), f.grund);
  }
}

// A check in the automatic mode fetches quietly unless something holds it
// back; the controller's own reports carry its decision already.
TEST_F(BrueckeUpdate, TheQuietFetchFollowsModeAndReasonAndSkippingFollowsTheOffer) {
  cfg->set("update_mode", "auto");
  gefunden("2.1", false);
  EXPECT_EQ(updater->downloads.load(), 1);
  b->notify_update("2.1", false);
  EXPECT_EQ(updater->downloads.load(), 1);
  cfg->set("update_laden", "manuell");
  gefunden("2.2", false);
  b->setUpdateMode("auto");
  EXPECT_EQ(updater->downloads.load(), 1);
  cfg->set("update_laden", "auto");
  b->setUpdateMode("auto");
  EXPECT_EQ(updater->downloads.load(), 2);

  gefunden("2.1", true);
  b->skipUpdate();
  EXPECT_EQ(cfg->get("update_skipped"), "") << "a mandatory update cannot be skipped";
  gefunden("2.1", false);
  b->skipUpdate();
  EXPECT_TRUE(b->_get_update_skipped());
  gefunden("2.2", false);
  EXPECT_FALSE(b->_get_update_skipped());
  b->unskipUpdate();
  EXPECT_EQ(cfg->get("update_skipped"), "");
}

TEST_F(BrueckeUpdate, TheJobsRecordFeedsTheDisplayAndTheModelBytesFallBackToTheUpgradeInfo) {
  asr_upgrade::Status pelko;
  pelko.active_profile = "legacy";
  pelko.applicable = true;
  pelko.missing_bytes = 500;
  pelko.required_bytes = 900;
  b->set_pelko_upgrade_info(pelko);
  ASSERT_TRUE(bis([&] { return b->pelko_upgrade_info() == pelko; }));
  EXPECT_TRUE(b->_get_update_includes_pelko()) << "the large recogniser is offered before any update runs";
  cfg->set("asr_auto_upgrade_deferred", true);
  EXPECT_FALSE(b->_get_update_includes_pelko());

  b->_on_update_progress(17);
  b->_apply_app_update_info(Json{{"active", true}, {"includes_pelko", true}, {"phase", "model_download"},
                                 {"done", 3}, {"total", 10}, {"missing", 0}, {"progress_known", false}});
  EXPECT_EQ(b->updateModelMissing(), 500);
  EXPECT_EQ(b->updateModelRequired(), 900);
  EXPECT_EQ(b->updateProgress(), 17) << "no app_progress keeps the application's percentage";
  EXPECT_TRUE(b->_get_update_includes_pelko());
  EXPECT_EQ(b->updatePhase(), "model_download");
  EXPECT_FALSE(b->updateProgressKnown());
  b->_apply_app_update_info(Json{{"active", true}, {"phase", "download"}, {"missing", 42}, {"app_progress", 42}});
  EXPECT_EQ(b->updateModelMissing(), 42);
  EXPECT_EQ(b->updateProgress(), 42);

  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  b->_apply_app_update_info(Json{{"active", false}, {"phase", "error"}, {"error", "Platte voll"}});
  EXPECT_TRUE(b->updateApplying()) << "an error keeps the display up";
  EXPECT_EQ(b->_get_update_state(), "error");
  EXPECT_EQ(update.count(), 1) << "one change signal for all new values";
  b->updateOverlayShown();  // no job handed over: nothing
}

// Release notes of an offered version come from the feed's manifest; a
// newer check empties them at once.
TEST_F(BrueckeUpdate, TheOfferedVersionsSentencesArriveAndANewerCheckEmptiesThem) {
  testing::FakeReleaseHost feed;
  feed.versions({{"versionen", nlohmann::json::array({{{"version", "2.1"},
                                                        {"aenderungen", nlohmann::json::array({"Schneller", "Leiser"})}}})}});
  update::setze_feed_url(feed.basis());
  gefunden("2.1", false);
  ASSERT_TRUE(bis([&] { return b->_get_update_notes().size() == 2; }));
  EXPECT_EQ(b->_get_update_notes(), (QVariantList{"Schneller", "Leiser"}));
  updater->lage = "aktuell";
  updater->gefunden = "";
  b->checkForUpdates();
  ASSERT_TRUE(bis([&] { return b->_get_update_version().isEmpty(); }));
  EXPECT_TRUE(b->_get_update_notes().isEmpty());
}

TEST_F(BrueckeUpdate, TheUpgradeRecordIsReadAsAMapAndRequestsArePassedOnAsTheyCome) {
  QSignalSpy start(b.get(), &fenster::Hauptbruecke::pelkoUpgradeRequested);
  QSignalSpy abbruch(b.get(), &fenster::Hauptbruecke::pelkoUpgradeCancelRequested);
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::pelkoUpgradeChanged);
  asr_upgrade::Status s;
  s.state = "downloading";
  s.done = 3;
  s.total = 10;
  s.active_profile = "legacy";
  b->set_pelko_upgrade_info(s);
  ASSERT_TRUE(bis([&] { return geaendert.count() == 1; }));
  b->set_pelko_upgrade_info(s);
  QCoreApplication::processEvents();
  const QVariantMap info = b->pelkoUpgradeInfo().toMap();
  EXPECT_EQ(info["state"], "downloading");
  EXPECT_EQ(info["done"].toLongLong(), 3);
  EXPECT_EQ(info["total"].toLongLong(), 10);
  EXPECT_EQ(info["missing_bytes"].toLongLong(), 0);
  EXPECT_EQ(info["active_profile"], "legacy");
  b->startPelkoUpgrade();
  b->startPelkoUpgrade();
  b->cancelPelkoUpgrade();
  EXPECT_EQ(start.count(), 2) << "the service decides what a second start does";
  EXPECT_EQ(abbruch.count(), 1);
}

TEST(BrueckePelko, TheSmallerModelSentenceNamesAWaitOnlyWhenAMeasurementBacksIt) {
  const QString kurz = fenster::Hauptbruecke::_kleineres_modell_text(nullptr);
  EXPECT_FALSE(kurz.isEmpty());
  EXPECT_FALSE(kurz.contains("{zeit}"));
  const QString lang = fenster::Hauptbruecke::_kleineres_modell_text(Json{{"bench_status", "ok"}, {"t_fenster_s", 2.0}});
  EXPECT_NE(lang, kurz);
  EXPECT_FALSE(lang.contains("{zeit}"));
  for (const Json& patch : {Json{{"bench_status", "unplausibel"}, {"t_fenster_s", 2.0}},
                            Json{{"bench_status", "ok"}, {"t_fenster_s", 0}},
                            Json{{"bench_status", "ok"}, {"t_fenster_s", "schnell"}}}) {
    EXPECT_EQ(fenster::Hauptbruecke::_kleineres_modell_text(patch), kurz) << patch.dump();
  }
}

TEST(BrueckeNeuigkeiten, ADateIsWrittenOutWithoutWeekdayOrLeftAsItCame) {
  EXPECT_EQ(fenster::Hauptbruecke::_neu_datum("2026-10-10", "de"), "10. Oktober 2026");
  EXPECT_EQ(fenster::Hauptbruecke::_neu_datum("2026-10-10", "en"), "October 10, 2026");
  EXPECT_EQ(fenster::Hauptbruecke::_neu_datum("2026-10-10", ""), "October 10, 2026");
  for (const char* roh : {"2026-10", "kein Datum", "2026-13-01", "2026-x-01", ""}) {
    EXPECT_EQ(fenster::Hauptbruecke::_neu_datum(roh, "de"), roh);
  }
}

class BrueckeNeuigkeitenFenster : public BrueckeUpdate {
 protected:
  void SetUp() override {
    BrueckeUpdate::SetUp();
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b->set_neu_installiert("1.0.70");
    nlohmann::json versionen = nlohmann::json::array();
    for (int v = 67; v <= 70; ++v) {
      versionen.push_back({{"version", "1.0." + std::to_string(v)},
                           {"datum", "2026-10-" + std::to_string(v - 60)},
                           {"aenderungen", nlohmann::json::array({"Punkt " + std::to_string(v)})}});
    }
    feed.versions({{"versionen", versionen}});
    update::setze_feed_url(feed.basis());
  }
  void sekunden(double s) { uhr->advance(std::chrono::microseconds(static_cast<long long>(s * 1e6))); }
  int abrufe() const {
    int n = 0;
    for (const auto& a : feed.host.anfragen()) n += a.path == "/versions.json";
    return n;
  }
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  testing::FakeReleaseHost feed;
};

TEST_F(BrueckeNeuigkeitenFenster, AFreshProfileFetchesNothing) {
  b->neuigkeitenLaden();
  QCoreApplication::processEvents();
  EXPECT_EQ(abrufe(), 0);
  EXPECT_FALSE(b->_get_neuigkeiten_ausstehend());
}

TEST_F(BrueckeNeuigkeitenFenster, TheMissedVersionsShowNewestFirstAndTheWindowOpensOnlyInQuiet) {
  cfg->set("neuigkeiten_gesehen", "1.0.66");
  QSignalSpy neu(b.get(), &fenster::Hauptbruecke::neuigkeitenChanged);
  b->neuigkeitenLaden();
  b->neuigkeitenLaden();
  ASSERT_TRUE(bis([&] { return neu.count() == 1; }));
  EXPECT_EQ(abrufe(), 1) << "one fetch while one runs";
  const QVariantMap inhalt = b->_get_neuigkeiten();
  EXPECT_EQ(inhalt["version"], "1.0.70");
  QStringList frueher;
  for (const QVariant& e : inhalt["frueher"].toList()) frueher << e.toMap()["version"].toString();
  EXPECT_EQ(frueher, (QStringList{"1.0.69", "1.0.68", "1.0.67"}));
  const QString datum = inhalt["datum"].toString();
  EXPECT_TRUE(datum != "2026-10-10" && datum.contains("2026")) << datum.toStdString();
  EXPECT_TRUE(b->_get_neuigkeiten_ausstehend());

  b->neuigkeitenGesehen();
  EXPECT_EQ(cfg->get("neuigkeiten_gesehen"), "1.0.66") << "not before the window was allowed";
  EXPECT_FALSE(b->neuigkeitenAnfragen(false, true, false)) << "minimised";
  EXPECT_FALSE(b->neuigkeitenAnfragen(true, false, false)) << "in the background";
  EXPECT_FALSE(b->neuigkeitenAnfragen(true, true, true)) << "under a lock";
  b->set_state("listening");
  EXPECT_FALSE(b->neuigkeitenAnfragen(true, true, false)) << "during a dictation";
  b->set_state("idle");
  sekunden(10);
  EXPECT_FALSE(b->neuigkeitenAnfragen(true, true, false)) << "right after it";
  sekunden(15);
  EXPECT_TRUE(b->neuigkeitenAnfragen(true, true, false));
  EXPECT_FALSE(b->_get_neuigkeiten_ausstehend());
  EXPECT_FALSE(b->neuigkeitenAnfragen(true, true, false)) << "once per run";
  b->neuigkeitenGesehen();
  EXPECT_EQ(cfg->get("neuigkeiten_gesehen"), "1.0.70");
  EXPECT_EQ(b->_get_neuigkeiten()["version"], "1.0.70") << "the open window keeps its content";
}

TEST_F(BrueckeNeuigkeitenFenster, AnUnreachableFeedIsAskedSixTimesTenMinutesApart) {
  cfg->set("neuigkeiten_gesehen", "1.0.66");
  feed.fehler("/versions.json", std::vector<testing::FakeModelHost::Fehler>(10, testing::FakeModelHost::status(503)));
  b->neuigkeitenLaden();
  for (int versuch = 1; versuch <= fenster::Hauptbruecke::NEU_VERSUCHE; ++versuch) {
    SCOPED_TRACE(versuch);
    ASSERT_TRUE(bis([&] { return b->neu_versuche() == versuch; }));
    EXPECT_EQ(abrufe(), versuch);
    sekunden(599);
    QCoreApplication::processEvents();
    EXPECT_EQ(abrufe(), versuch) << "not before ten minutes";
    sekunden(1);
  }
  sekunden(3600);
  QCoreApplication::processEvents();
  EXPECT_EQ(abrufe(), fenster::Hauptbruecke::NEU_VERSUCHE);
  EXPECT_FALSE(b->_get_neuigkeiten_ausstehend());
}

}  // namespace
}  // namespace quorvel::start
