// Settings synchronisation runs of the main bridge: whose copy wins, the
// newest run, a run that outlives its account, and the account data that
// travel with a run (through the real sync client against a fake server).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <mutex>

#include "../account/sync_fixture.h"
#include "account/konto_stand.h"
#include "account/konto_sync.h"
#include "app/fenster/hauptbruecke.h"
#include "core/config.h"
#include "dictation/textrules/dictionary_store.h"
#include "qt_app.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/stats_abgleich.h"
#include "tor.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using Server = testing::FakeKontoServer;

class Abgleich : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::qt_app<QCoreApplication>();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    b.set_config(&cfg);
    b.set_settings_upload([this](const Json& settings, long long stamp) {
      std::lock_guard lock(m_);
      uploads.emplace_back(settings, stamp);
      return true;
    });
    b.set_server_me([this] {
      tor_.warten();
      std::lock_guard lock(m_);
      if (waehrenddessen_) waehrenddessen_();
      return me_;
    });
    account::save_state(angemeldet("anna"));
    anna = account::account_key("anna@example.org");
  }
  void TearDown() override {
    loslassen();
    b.arbeit_beenden(std::chrono::seconds(10));
    KontoTest::TearDown();
  }
  void antwort(Json me) {
    std::lock_guard lock(m_);
    me_ = std::move(me);
  }
  void halten() { tor_.schliessen(); }
  void loslassen() { tor_.oeffnen(); }
  // Waits until every run's worker ended and its result was handled.
  void fertig() {
    while (b.arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  config::Config cfg;
  fenster::Hauptbruecke b;
  std::string anna;
  std::vector<std::pair<Json, long long>> uploads;
  std::function<void()> waehrenddessen_;

 private:
  std::mutex m_;
  testing::Tor tor_{true};
  Json me_ = Json{{"ok", true}};
};

// Binding state against the server copy: a bound device takes only a newer
// copy and otherwise uploads its own; a device whose copy is another
// account's never keeps it: it adopts the server copy whole or starts from
// the defaults, and binds either way.
TEST_F(Abgleich, BindingStateAgainstTheServersCopy) {
  const std::string standard_theme = config::Config().get("theme");
  struct Fall {
    const char* name;
    bool gebunden;
    Json settings;  // null: the account has none
    long long stamp;
    std::string theme;
    bool hochgeladen;
  };
  const std::vector<Fall> faelle{
      {"bound, newer copy", true, {{"theme", "blue"}}, 101, "blue", false},
      {"bound, equal stamp", true, {{"theme", "blue"}}, 100, "light", true},
      {"bound, older copy", true, {{"theme", "blue"}}, 99, "light", true},
      {"bound, no copy", true, nullptr, 0, "light", true},
      {"pending, newer copy", false, {{"beep", false}}, 101, standard_theme, false},
      {"pending, older copy", false, {{"theme", "blue"}}, 50, "blue", false},
      {"pending, no copy", false, nullptr, 0, standard_theme, true},
      {"never bound, no copy", false, nullptr, 0, "light", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    uploads.clear();
    cfg.set("theme", "light");
    cfg.set("settings_updated_at", 100);
    cfg.set("settings_account", f.gebunden ? anna : std::string(f.name).starts_with("never") ? "" : "vorher");
    Json me{{"ok", true}, {"settings_updated_at", f.stamp}};
    if (!f.settings.is_null()) me["settings"] = f.settings;
    antwort(me);
    QSignalSpy ende(&b, &fenster::Hauptbruecke::settingsSyncFinished);
    ASSERT_TRUE(b._sync_settings());
    fertig();
    ASSERT_EQ(ende.count(), 1);
    EXPECT_TRUE(ende.at(0).at(0).toBool());
    EXPECT_EQ(cfg.get("theme"), f.theme);
    EXPECT_EQ(cfg.get("settings_account"), anna);
    EXPECT_EQ(b._settings_state(), "bound");
    fertig();
    ASSERT_EQ(uploads.size(), f.hochgeladen ? 1u : 0u);
    if (f.hochgeladen) {
      EXPECT_EQ(uploads[0].first.value("theme", ""), f.theme) << "never the earlier account's values";
      EXPECT_EQ(uploads[0].second, cfg.get("settings_updated_at"));
    }
  }
}

TEST_F(Abgleich, LocalPreferencesPreparedForTheAccountAreBoundNotResetAgain) {
  cfg.set("settings_account", "");
  cfg.set("theme", "light");
  b.set_settings_lokal_vorbereitet(anna);
  ASSERT_TRUE(b._sync_settings());
  fertig();
  EXPECT_EQ(cfg.get("theme"), "light");
  EXPECT_EQ(b._settings_state(), "bound");
  fertig();
  ASSERT_EQ(uploads.size(), 1u);
}

TEST_F(Abgleich, OnlyTheNewestRunForTheSameAccountCounts) {
  cfg.set("settings_account", anna);
  QSignalSpy ende(&b, &fenster::Hauptbruecke::settingsSyncFinished);
  halten();
  ASSERT_TRUE(b._sync_settings());
  ASSERT_TRUE(b._sync_settings());
  loslassen();
  fertig();
  EXPECT_EQ(ende.count(), 1) << "the first run's result ends silently";

  // The account changes while the run is on the network.
  waehrenddessen_ = [this] { account::save_state(angemeldet("berta")); };
  ASSERT_TRUE(b._sync_settings());
  fertig();
  EXPECT_EQ(ende.count(), 1);

  antwort(Json{{"ok", false}});
  waehrenddessen_ = nullptr;
  ASSERT_TRUE(b._sync_settings());
  fertig();
  ASSERT_EQ(ende.count(), 2);
  EXPECT_FALSE(ende.at(1).at(0).toBool());
}

TEST_F(Abgleich, NoRunForAGuestSignedOutOrDuringAnAccountChange) {
  b.begin_account_transition();
  EXPECT_FALSE(b._sync_settings());
  EXPECT_TRUE(b._sync_settings(true)) << "the sign-in's own run";
  fertig();
  b.end_account_transition();
  auto gast = angemeldet("gast");
  gast.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  account::save_state(gast);
  EXPECT_FALSE(b._sync_settings());
  account::save_state(account::AccountState{});
  EXPECT_FALSE(b._sync_settings());
}

// -- account data

Json eintrag(double ts) { return Json{{"ts", ts}, {"text", "t" + std::to_string(static_cast<int>(ts))}}; }

std::vector<double> zeiten(const history::History& h) {
  std::vector<double> ts;
  for (const auto& e : h.raw_items()) ts.push_back(Json(e).value("ts", 0.0));
  return ts;
}

TEST_F(Abgleich, MergedDataKeepWhatThisDeviceAddedMeanwhile) {
  history::History verlauf;
  verlauf.set_raw(Json::array({eintrag(1)}), Json::array());
  b.set_history(&verlauf);
  QSignalSpy buch(&b, &fenster::Hauptbruecke::dictionaryReloaded);
  const int vorher = b.verlauf_erneuert();
  // Entry 3 and the word "Brimo" come in locally while the run is on the
  // network.
  const Json daten{{"history", {{"items", {eintrag(1), eintrag(2)}}, {"trash", Json::array()}}},
                   {"dict", {{"replacements", Json::object()}, {"terms", {"Quorvel"}}, {"blockwords", Json::array()}}}};
  verlauf.set_raw(Json::array({eintrag(1), eintrag(3)}), Json::array());
  Json hier{{"replacements", Json::object()}, {"terms", {"Brimo"}}, {"blockwords", Json::array()}};
  dictionary::save(hier);
  b._apply_data_sync(daten, Json::array({"history"}));
  EXPECT_EQ(zeiten(verlauf), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(buch.count(), 1);
  EXPECT_EQ(dictionary::load().value("terms", Json::array()), Json::array({"Quorvel", "Brimo"}));
  EXPECT_EQ(b.verlauf_erneuert(), vorher + 1);
  EXPECT_FALSE(b.daten_sync_erfolgt()) << "no statistics confirmed";

  b._apply_data_sync(Json::object());
  EXPECT_EQ(b.verlauf_erneuert(), vorher + 1) << "nothing to apply changes nothing";
}

// A whole run through the account client and the sync client: the server's
// settings and history arrive, the statistics confirmed by the server's copy.
class AbgleichMitKonto : public testing::ConsentFixture {
 protected:
  void SetUp() override {
    ConsentFixture::SetUp();
    testing::qt_app<QCoreApplication>();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    speichern(proof());
    // A renewal keeps the address.
    server_.sitzung("r-" + name, subject, "s-" + name, name + "@example.org");
    key = account::account_key(name + "@example.org");
    verlauf_ = std::make_unique<history::History>();
    verlauf_->set_account(key);
    stats::set_account(key);
    dictionary::set_account(key);
    account::sync::setze_dienst(account::sync::konto_dienst(
        [] { return std::pair<long long, long long>{50, 50}; },
        [](const Json& l, const Json& s) { return stats::abgleich::merge_stats_bundle(l, s); }));
    b.set_config(&cfg);
    b.set_history(verlauf_.get());
    b.set_settings_upload([](const Json&, long long) { return true; });
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    account::sync::setze_dienst(nullptr);
    stats::set_account("");
    dictionary::set_account("");
    ConsentFixture::TearDown();
  }
  static Server::Skript abruf(const Json& blob) {
    return Server::json(200, {{"blob", blob.is_null() ? nlohmann::json() : nlohmann::json(blob.dump())},
                              {"updated_at", 7}});
  }
  static Server::Skript hochgeladen() { return Server::json(200, {{"stale", false}, {"updated_at", 9}}); }
  std::vector<std::string> gesendet() const {
    std::vector<std::string> namen;
    for (const auto& a : server_.anfragen()) {
      if (a.pfad == "/sync" && a.methode == "POST") namen.push_back(a.body.value("name", ""));
    }
    return namen;
  }
  // One run to its end; the requests the server saw otherwise.
  ::testing::AssertionResult laufen() {
    QSignalSpy ende(&b, &fenster::Hauptbruecke::settingsSyncFinished);
    if (!b._sync_settings()) return ::testing::AssertionFailure() << "no run started";
    if (ende.wait(30000) && ende.at(0).at(0).toBool()) return ::testing::AssertionSuccess();
    std::string pfade;
    for (const auto& a : server_.anfragen()) pfade += a.methode + " " + a.pfad + "; ";
    return ::testing::AssertionFailure() << "run ended " << (ende.isEmpty() ? "never" : "with false") << "; " << pfade
                                         << "key " << b._acct_key() << " / " << key << ", email "
                                         << account::load_state().email << ", gen " << b.sync_gen();
  }

  config::Config cfg;
  std::unique_ptr<history::History> verlauf_;
  fenster::Hauptbruecke b;
  std::string key;
};

TEST_F(AbgleichMitKonto, SettingsAndDataFollowTheAccount) {
  auto& verlauf = *verlauf_;
  verlauf.set_raw(Json::array({eintrag(1)}), Json::array());
  server_.skript("/me", {Server::json(200, {{"settings", {{"theme", "blue"}}}, {"settings_updated_at", 500}})});
  server_.skript("/sync", {abruf(Json{{"items", {eintrag(2)}}, {"trash", Json::array()}}), hochgeladen(),
                           abruf(Json{{"days", Json::object()}}), hochgeladen(), abruf(nullptr), hochgeladen()});
  ASSERT_TRUE(laufen());
  EXPECT_EQ(cfg.get("theme"), "blue");
  EXPECT_EQ(zeiten(verlauf), (std::vector<double>{1, 2}));
  EXPECT_EQ(gesendet(), (std::vector<std::string>{"history", "stats", "dict"}));
  EXPECT_TRUE(b.daten_sync_erfolgt());
  EXPECT_EQ(b.daten_sync_konto(), key);
}

TEST_F(AbgleichMitKonto, WithoutHistorySyncTheHistoryNeitherLeavesNorChanges) {
  cfg.set("history_sync_enabled", false);
  auto& verlauf = *verlauf_;
  verlauf.set_raw(Json::array({eintrag(1)}), Json::array());
  server_.skript("/me", {Server::json(200, {{"settings_updated_at", 0}})});
  server_.skript("/sync", {abruf(nullptr), hochgeladen(), abruf(nullptr), hochgeladen()});
  ASSERT_TRUE(laufen());
  EXPECT_EQ(gesendet(), (std::vector<std::string>{"stats", "dict"}));
  EXPECT_EQ(zeiten(verlauf), (std::vector<double>{1}));
  EXPECT_FALSE(b.daten_sync_erfolgt()) << "no server copy of the statistics was read";
}

// The run's worker merges the history as it was when the run began; a
// dictation that ends while the run is on the network must not be lost to
// that merge.
TEST_F(AbgleichMitKonto, ADictationThatEndsWhileTheRunIsOnTheNetworkStays) {
  auto& verlauf = *verlauf_;
  verlauf.set_raw(Json::array({eintrag(1)}), Json::array());
  server_.skript("/me", {Server::json(200, {{"settings_updated_at", 0}})});
  server_.skript("/sync", {abruf(Json{{"items", {eintrag(2)}}, {"trash", Json::array()}}), hochgeladen(),
                           abruf(Json{{"days", Json::object()}}), hochgeladen(), abruf(nullptr), hochgeladen()});
  std::atomic<bool> diktiert{false};
  server_.bei_anfrage([&](const Server::Anfrage& a) {
    if (a.pfad == "/sync" && !diktiert.exchange(true)) {
      verlauf.set_raw(Json::array({eintrag(1), eintrag(3)}), Json::array());
    }
  });
  ASSERT_TRUE(laufen());
  EXPECT_EQ(zeiten(verlauf), (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace quorvel::start
