#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "account/gast_aufbewahrung.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/local_time.h"
#include "platform/clock.h"
#include "platform/system_parameters.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Noon of 4 March 2026, local time, whatever the machine's zone.
double mittag() {
  std::tm teile{};
  teile.tm_year = 2026 - 1900;
  teile.tm_mon = 2;
  teile.tm_mday = 4;
  teile.tm_hour = 12;
  teile.tm_isdst = -1;
  return static_cast<double>(std::mktime(&teile));
}

class BrueckeAufbau : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    local_time::set_clock([] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(mittag())));
    });
    stats_ = std::make_shared<stats::Stats>(work() / "stats.json", "");
    stats::binden(stats_);
    history_ = std::make_unique<history::History>([] { return mittag(); });
  }
  void TearDown() override {
    local_time::set_clock({});
    stats::_test_zuruecksetzen();
    StartTest::TearDown();
  }
  // The bridge as the main window makes it, on the virtual clock.
  std::unique_ptr<fenster::Hauptbruecke> ganz(config::Config* cfg, std::function<std::string()> token = {}) {
    return std::make_unique<fenster::Hauptbruecke>(fenster::Hauptbruecke::Anfang{.config = cfg,
                                                               .history = history_.get(),
                                                               .token_provider = std::move(token),
                                                               .zeitgeber = std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr_))});
  }

  std::shared_ptr<platform::VirtualClock> uhr_ = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<stats::Stats> stats_;
  std::unique_ptr<history::History> history_;
};

TEST_F(BrueckeAufbau, TheCompleteBridgeComputesOnceAndRunsBothTimersOnTheGivenClock) {
  config::Config cfg;
  const auto b = ganz(&cfg);
  EXPECT_EQ(b->verlauf_erneuert(), 1) << "the figures are computed once";
  EXPECT_EQ(b->calendar_day(), "2026-03-04");
  EXPECT_EQ(b->calendar_timer_ms(), 30000);
  EXPECT_EQ(b->duell_takt_ms(), 240000);
  EXPECT_EQ(b->config(), &cfg);

  // The calendar timer ticks on the virtual clock, again and again.
  QSignalSpy kalender(b.get(), &fenster::Hauptbruecke::lbActivitySync);
  uhr_->advance(29s);
  EXPECT_EQ(kalender.count(), 0);
  uhr_->advance(1s);
  EXPECT_EQ(kalender.count(), 1);
  uhr_->advance(210s);
  EXPECT_EQ(kalender.count(), 8);
  EXPECT_EQ(b->duell_takt_ms(), 240000) << "the duel timer keeps running past its first tick";
  EXPECT_EQ(b->verlauf_erneuert(), 1) << "the same day needs no new figures";

  // A second start, as the controller makes after binding the account:
  // the figures again, the timers untouched.
  b->statistik_starten();
  b->duell_starten();
  EXPECT_EQ(b->verlauf_erneuert(), 2);
  const auto vorher = kalender.count();
  uhr_->advance(30s);
  EXPECT_EQ(kalender.count(), vorher + 1) << "still one calendar timer";
}

TEST_F(BrueckeAufbau, ABridgeForLaterHandOverStartsNothingUntilAsked) {
  fenster::Hauptbruecke b;
  EXPECT_EQ(b.verlauf_erneuert(), 0);
  EXPECT_EQ(b.calendar_timer_ms(), 0);
  EXPECT_EQ(b.duell_takt_ms(), 0);
  EXPECT_EQ(b.token(), "") << "no token provider: the empty token";
  EXPECT_EQ(b._get_lb_period(), "woche");
  EXPECT_FALSE(b.reduced_motion());
  EXPECT_EQ(b.pelko_upgrade_info().active_profile, "full_v3") << "the profile of empty settings";
}

// What the constructor takes from the settings it is given.
TEST_F(BrueckeAufbau, StartValuesComeFromTheSettingsGiven) {
  struct Fall {
    const char* name;
    std::optional<Json> lb_period;
    const char* periode;
  };
  const Fall faelle[] = {
      {"missing", std::nullopt, "woche"}, {"empty", Json(""), "woche"},     {"unknown", Json("jahr"), "woche"},
      {"false", Json(false), "woche"},    {"a number", Json(5), "woche"},   {"monat", Json("monat"), "monat"},
      {"tag", Json("tag"), "tag"},        {"gesamt", Json("gesamt"), "gesamt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    config::Config cfg;
    if (f.lb_period) cfg.set("lb_period", *f.lb_period);
    const auto b = ganz(&cfg);
    EXPECT_EQ(b->_get_lb_period(), f.periode);
    EXPECT_EQ(b->lb_seite_stand().rows_periode, f.periode);
  }

  config::Config ruhig;
  ruhig.set("reduced_motion", true);
  ruhig.set("asr_profile", "legacy");
  const auto b = ganz(&ruhig, [] { return std::string("tok-1"); });
  EXPECT_TRUE(b->reduced_motion());
  EXPECT_EQ(b->pelko_upgrade_info().active_profile, "legacy");
  EXPECT_EQ(b->token(), "tok-1");
  EXPECT_FALSE(b->windows_bewegung_aus());

  const auto ohne = ganz(nullptr);
  EXPECT_FALSE(ohne->reduced_motion());
  EXPECT_EQ(ohne->_get_lb_period(), "woche");
  EXPECT_EQ(ohne->token(), "");

  // Windows' animation switch, asked once at construction; a failing query
  // counts as animations on.
  const struct {
    std::optional<std::uint32_t> wert;
    bool aus;
  } animationen[] = {{0U, true}, {1U, false}, {std::nullopt, false}};
  for (const auto& a : animationen) {
    platform::sim_set_system_parameter(platform::SPI_GETCLIENTAREAANIMATION, a.wert);
    EXPECT_EQ(ganz(nullptr)->windows_bewegung_aus(), a.aus) << a.wert.value_or(99);
  }
  platform::sim_reset_system_parameters();
}

// Relays the pages rely on: each source signal reaches each relay once.
TEST_F(BrueckeAufbau, EachRelayFiresOncePerSourceSignal) {
  config::Config cfg;
  const auto b = ganz(&cfg);
  QSignalSpy mein(b.get(), &fenster::Hauptbruecke::battleMeinChanged);
  QSignalSpy zahlen(b.get(), &fenster::Hauptbruecke::zahlenHinweisChanged);
  QSignalSpy hinweis(b.get(), &fenster::Hauptbruecke::battleHinweisChanged);
  QSignalSpy avatar_start(b.get(), &fenster::Hauptbruecke::avatarStartChanged);
  QSignalSpy liste(b.get(), &fenster::Hauptbruecke::micListChanged);
  Q_EMIT b->statsChanged();
  EXPECT_EQ(mein.count(), 1);
  Q_EMIT b->battleChanged();
  Q_EMIT b->leaderboardChanged();
  EXPECT_EQ(mein.count(), 3);
  Q_EMIT b->accountChanged();
  EXPECT_EQ(zahlen.count(), 1);
  EXPECT_EQ(hinweis.count(), 1);
  EXPECT_EQ(avatar_start.count(), 1);
  // The device list's connection is made once, at construction.
  const int rev = b->micListRev();
  Q_EMIT b->_micListeDa();
  EXPECT_EQ(liste.count(), 1);
  EXPECT_EQ(b->micListRev(), rev + 1);
}

// Each worker's answer reaches its receiver through its private signal,
// which the constructor connects once: one emission, one announcement.
TEST_F(BrueckeAufbau, EachWorkerAnswerReachesItsReceiverOnce) {
  config::Config cfg;
  const auto b = ganz(&cfg);
  struct Fall {
    const char* name;
    std::function<void()> senden;
    std::function<int()> gemeldet;
  };
  QSignalSpy konto(b.get(), &fenster::Hauptbruecke::accountChanged);
  QSignalSpy andere(b.get(), &fenster::Hauptbruecke::othersSignOutChanged);
  QSignalSpy export_(b.get(), &fenster::Hauptbruecke::accountExportChanged);
  QSignalSpy twofa(b.get(), &fenster::Hauptbruecke::twofaChanged);
  const Fall faelle[] = {
      {"devices", [&] { Q_EMIT b->_devicesFetched(Json::array({{{"id", "a"}}})); }, [&] { return konto.count(); }},
      {"others signed out", [&] { Q_EMIT b->_andereAbgemeldet({{"phase", "ok"}}); }, [&] { return andere.count(); }},
      {"account export", [&] { Q_EMIT b->_kontoExportiert({{"phase", "ok"}}); }, [&] { return export_.count(); }},
      {"two-factor", [&] { Q_EMIT b->_twofaResult({{"enabled", true}}); }, [&] { return twofa.count(); }},
  };
  for (const Fall& f : faelle) {
    const int vorher = f.gemeldet();
    f.senden();
    EXPECT_EQ(f.gemeldet(), vorher + 1) << f.name;
  }
  EXPECT_EQ(b->othersSignOutState().value("phase"), "ok");
}

// The upgrade service's record is stored and announced only when it changed.
TEST_F(BrueckeAufbau, TheUpgradeRecordIsAnnouncedOnlyWhenItChanged) {
  config::Config cfg;
  const auto b = ganz(&cfg);
  QSignalSpy upgrade(b.get(), &fenster::Hauptbruecke::pelkoUpgradeChanged);
  QSignalSpy update(b.get(), &fenster::Hauptbruecke::updateChanged);
  asr_upgrade::Status s = b->pelko_upgrade_info();
  Q_EMIT b->_pelkoUpgradeInfoReceived(s);
  EXPECT_EQ(upgrade.count(), 0) << "the same record";
  EXPECT_EQ(update.count(), 0);
  s.done = 3;
  Q_EMIT b->_pelkoUpgradeInfoReceived(s);
  EXPECT_EQ(upgrade.count(), 1);
  EXPECT_EQ(update.count(), 1);
  EXPECT_EQ(b->pelko_upgrade_info(), s);
  // From the service's own thread the record arrives on the bridge's.
  s.total = 10;
  std::thread([&b, s] { b->set_pelko_upgrade_info(s); }).join();
  ASSERT_TRUE(upgrade.count() == 2 || upgrade.wait(30000));
  EXPECT_EQ(update.count(), 2);
  EXPECT_EQ(b->pelko_upgrade_info(), s);
}

// A sign-out the worker reports as failed closes the account transition
// while the sign-out still counts as running, then ends the sign-out.
TEST_F(BrueckeAufbau, AFailedSignOutEndsTheTransitionBeforeTheSignOut) {
  std::vector<std::pair<bool, bool>> wechsel;  // (transition, sign-out running)
  config::Config cfg;
  const auto b = ganz(&cfg);
  b->set_abmelde_dienst([](const account::AccountState&, std::uint64_t) { return false; });
  QObject::connect(b.get(), &fenster::Hauptbruecke::accountTransitionChanged, b.get(),
                   [&](bool laeuft) { wechsel.emplace_back(laeuft, b->logout_in_progress()); });
  QSignalSpy fehlgeschlagen(b.get(), &fenster::Hauptbruecke::_logoutFailed);
  QSignalSpy fertig(b.get(), &fenster::Hauptbruecke::logoutFinished);
  b->logoutAccount();
  ASSERT_TRUE(fehlgeschlagen.count() == 1 || fehlgeschlagen.wait(30000));
  ASSERT_EQ(wechsel.size(), 2U);
  EXPECT_EQ(wechsel[0], std::make_pair(true, false)) << "begun before the sign-out is marked";
  EXPECT_EQ(wechsel[1], std::make_pair(false, true)) << "ended while the sign-out still runs";
  EXPECT_FALSE(b->logout_in_progress());
  EXPECT_FALSE(b->account_transition_in_progress());
  EXPECT_EQ(fertig.count(), 0);

  // A sign-out that went through finishes by its own signal.
  Q_EMIT b->_logoutDone();
  EXPECT_EQ(fertig.count(), 1);
}

// The guest rule changes on the account client's threads; the bridge hears
// of it only while it lives.
TEST_F(BrueckeAufbau, AGuestRuleChangeReachesTheBridgeOnlyWhileItLives) {
  const Json body = {{"gast", true}, {"gast_aufbewahrung", {{"inaktiv_tage", 90}, {"frist_tage", 14}}}};
  {
    config::Config cfg;
    const auto b = ganz(&cfg);
    QSignalSpy gast(b.get(), &fenster::Hauptbruecke::gastAufbewahrungChanged);
    ASSERT_TRUE(account::gast_aufbewahrung::uebernehmen(body));
    ASSERT_TRUE(gast.count() == 1 || gast.wait(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(gast.count(), 1);
  }
  // The bridge is gone: the next change reaches nobody and harms nothing.
  EXPECT_TRUE(account::gast_aufbewahrung::vergessen());
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace quorvel::start
