// Sign-in through the main bridge: what an account answer shows, the road
// of password, second factor and device limit, and the settings gate that
// completes a sign-in once, on the virtual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>

#include "../account/konto_fixture.h"
#include "account/konstanten.h"
#include "account/oauth_google.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/config.h"
#include "platform/clock.h"
#include "qt_app.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "tor.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using account::AccountState;

const auto T = [](const std::string& key) { return "<" + key + ">"; };

// A side step of the sign-in that fails is logged with the error's class as
// written, not the compiler's name for it.
TEST(Anmeldung, AFailedSideStepNamesItsErrorReadably) {
  ::testing::internal::CaptureStdout();
  fenster::Hauptbruecke::_login_nebenschritt("probe", [] { throw std::invalid_argument("kaputt"); });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[login] Nebenschritt probe fehlgeschlagen: invalid_argument: kaputt\n");
}

TEST(Anmeldung, WhatAnAccountAnswerShows) {
  AccountState grenze;
  grenze.status = "device_limit";
  grenze.devices = Json::array({{{"id", "s1"}, {"device_name", "Laptop"}}, {{"id", "s2"}, {"device_name", ""}}, Json::object()});
  AccountState drin;
  drin.refresh_token = "r";
  AccountState fehler;
  fehler.status = "error";
  fehler.message = "E-Mail oder Passwort falsch.";
  AccountState stumm;
  stumm.status = "error";
  struct Fall {
    const char* name;
    const AccountState* st;
    Json erwartet;
  };
  const std::vector<Fall> faelle{
      {"no state", nullptr, {{"statusText", "<login.err.failed>"}, {"statusKind", "error"}}},
      {"device limit", &grenze,
       {{"statusText", "<login.device_limit>"},
        {"statusKind", "info"},
        {"devices",
         {{{"id", "s1"}, {"device_name", "Laptop"}}, {{"id", "s2"}, {"device_name", "s2"}}, {{"id", ""}, {"device_name", ""}}}}}},
      {"signed in", &drin, {{"statusText", ""}, {"statusKind", "success"}, {"done", true}}},
      {"refused", &fehler, {{"statusText", "E-Mail oder Passwort falsch."}, {"statusKind", "error"}}},
      {"refused without a sentence", &stumm, {{"statusText", "<login.err.failed>"}, {"statusKind", "error"}}},
  };
  for (const auto& f : faelle) EXPECT_EQ(fenster::anmeldung::login_payload(f.st, T), f.erwartet) << f.name;
  EXPECT_EQ(fenster::anmeldung::view_state("", ""), (Json{{"statusText", ""}, {"statusKind", "info"},
                                                 {"devices", Json::array()}, {"done", false}, {"needs2fa", false}}));
}

class Anmelden : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::qt_app<QCoreApplication>();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    b.set_config(&cfg);
    b.set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b.set_settings_upload([](const Json&, long long) { return true; });
    b.set_server_me([this] {
      {
        std::lock_guard lock(m_);
        ++me_abfragen_;
      }
      tor_.warten();
      std::lock_guard lock(m_);
      return Json{{"ok", me_ok_}};
    });
    b.set_anmelde_dienste(
        [this](const std::string& email, const std::string& pw, const std::string& replace) {
          std::lock_guard lock(m_);
          gesendet.push_back({email, pw, replace});
          return antwort_(email);
        },
        [this](const std::string& email, const std::string& pending, const std::string& code, const std::string&) {
          std::lock_guard lock(m_);
          gesendet.push_back({email, pending, code});
          return antwort_(email);
        },
        {});
  }
  void TearDown() override {
    loslassen();
    b.arbeit_beenden(std::chrono::seconds(10));
    KontoTest::TearDown();
  }
  void fertig() {
    while (b.arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void halten() { tor_.schliessen(); }
  void loslassen() { tor_.oeffnen(); }
  void me_ok(bool ok) {
    std::lock_guard lock(m_);
    me_ok_ = ok;
  }
  int abfragen() {
    std::lock_guard lock(m_);
    return me_abfragen_;
  }
  void sekunden(double s) { uhr->advance(std::chrono::microseconds(static_cast<long long>(s * 1e6))); }
  // The answer stores the session as the account client does.
  static AccountState angemeldet_von(const AccountState& st) {
    account::save_state(st);
    return st;
  }
  Json state() const { return Json::parse(QJsonDocument::fromVariant(b.loginState()).toJson().toStdString()); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  config::Config cfg;
  fenster::Hauptbruecke b;
  std::vector<std::array<std::string, 3>> gesendet;
  std::function<AccountState(const std::string&)> antwort_;

 private:
  bool me_ok_ = true;
  std::mutex m_;
  testing::Tor tor_{true};
  int me_abfragen_ = 0;
};

TEST_F(Anmelden, BlankFieldsSendNothingABlankPasswordGoesUnchanged) {
  antwort_ = [](const std::string&) { return account::ergebnis_zustand("error", "nein"); };
  b.loginSubmit("   ", "geheim");
  b.login2fa("  ");
  EXPECT_EQ(state().value("statusText", ""), b.satz("login.err.missing").toStdString());
  EXPECT_TRUE(state().value("needs2fa", false));
  fertig();
  EXPECT_TRUE(gesendet.empty());
  b.loginSubmit("  anna@example.org ", "   ");
  fertig();
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0][0], "anna@example.org");
  EXPECT_EQ(gesendet[0][1], "   ");
  EXPECT_EQ(state().value("statusText", ""), "nein");
  EXPECT_FALSE(b.account_transition_in_progress());
  EXPECT_TRUE(b.anmelde_geheimnis_gehalten()) << "kept for a retry";
  b.closeLogin();
  EXPECT_FALSE(b.anmelde_geheimnis_gehalten()) << "nothing can repeat it now";
}

// Password, then a wrong code, then success: the challenge and the secrets stay until success, the gate's run
// ends at once and completes the sign-in.
TEST_F(Anmelden, PasswordThenAWrongCodeThenSuccess) {
  int schritt = 0;
  antwort_ = [&](const std::string&) {
    switch (schritt++) {
      case 0:
        return account::ergebnis_zustand("need_2fa", "pending-1");
      case 1:
        return account::ergebnis_zustand("error", "Code ungültig.");
      default:
        return angemeldet_von(angemeldet("anna"));
    }
  };
  QSignalSpy fertig_signal(&b, &fenster::Hauptbruecke::loginCompleted);
  b.setLoginVisible(true);
  b.loginSubmit("anna@example.org", "pw1");
  fertig();
  EXPECT_TRUE(state().value("needs2fa", false));
  b.login2fa(" 123456 ");
  fertig();
  EXPECT_TRUE(state().value("needs2fa", false)) << "a wrong code keeps the field";
  EXPECT_EQ(state().value("statusKind", ""), "error");
  b.login2fa("654321");
  fertig();
  ASSERT_EQ(gesendet.size(), 3u);
  EXPECT_EQ(gesendet[1], (std::array<std::string, 3>{"anna@example.org", "pending-1", "123456"}));
  EXPECT_EQ(gesendet[2][1], "pending-1");
  fertig();
  EXPECT_EQ(fertig_signal.count(), 1);
  EXPECT_FALSE(b.loginVisible());
  EXPECT_FALSE(b.account_transition_in_progress());
  EXPECT_FALSE(b.anmelde_geheimnis_gehalten());
  EXPECT_EQ(stats::get()->key(), account::account_key("anna@example.org"));
  sekunden(5);
  EXPECT_EQ(fertig_signal.count(), 1) << "the time limit completes nothing again";
}

TEST_F(Anmelden, AHeldRunCompletesAtFourSecondsAndItsLateEndNothing) {
  cfg.set("settings_account", "vorher");
  cfg.set("theme", "light");
  antwort_ = [this](const std::string&) { return angemeldet_von(angemeldet("berta")); };
  halten();
  QSignalSpy fertig_signal(&b, &fenster::Hauptbruecke::loginCompleted);
  b.loginSubmit("berta@example.org", "pw");
  while (abfragen() < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sekunden(3.9);
  EXPECT_EQ(fertig_signal.count(), 0);
  sekunden(0.2);
  EXPECT_EQ(fertig_signal.count(), 1);
  EXPECT_EQ(cfg.get("theme"), config::Config().get("theme")) << "another account's values never stay";
  me_ok(false);
  loslassen();
  fertig();
  EXPECT_EQ(fertig_signal.count(), 1);
  // Retries 8, 38, 158 and 758 s after the completion at 4 s, each a run.
  const int vorher = abfragen();
  double jetzt = 4.1;
  for (const auto& [bis, laeufe] : std::vector<std::pair<double, int>>{
           {11.9, 0}, {12.1, 1}, {41.9, 1}, {42.1, 2}, {161.9, 2}, {162.1, 3}, {761.9, 3}, {762.1, 4}, {9000, 4}}) {
    sekunden(bis - jetzt);
    jetzt = bis;
    fertig();
    EXPECT_EQ(abfragen() - vorher, laeufe) << "at " << bis << " s";
  }
}

TEST_F(Anmelden, ABoundAccountOfflineIsNeitherResetNorRetried) {
  account::save_state(angemeldet("anna"));
  cfg.set("settings_account", account::account_key("anna@example.org"));
  cfg.set("theme", "light");
  me_ok(false);
  antwort_ = [this](const std::string&) { return angemeldet_von(angemeldet("anna")); };
  QSignalSpy fertig_signal(&b, &fenster::Hauptbruecke::loginCompleted);
  b.loginSubmit("anna@example.org", "pw");
  fertig();
  fertig();
  EXPECT_EQ(fertig_signal.count(), 1);
  EXPECT_EQ(cfg.get("theme"), "light");
  const int vorher = abfragen();
  sekunden(1000);
  fertig();
  EXPECT_EQ(abfragen(), vorher);
}

TEST_F(Anmelden, AGuestCompletesAtOnceWithoutARun) {
  auto gast = angemeldet("gast");
  gast.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  antwort_ = [&](const std::string&) { return angemeldet_von(gast); };
  QSignalSpy fertig_signal(&b, &fenster::Hauptbruecke::loginCompleted);
  b.loginSubmit("x@example.org", "pw");
  fertig();
  EXPECT_EQ(fertig_signal.count(), 1);
  EXPECT_EQ(abfragen(), 0);
}

TEST_F(Anmelden, ASessionGoneBeforeTheEndShowsTheErrorAndKeepsTheViewOpen) {
  antwort_ = [this](const std::string&) {
    angemeldet_von(angemeldet("anna"));
    return angemeldet("anna");
  };
  halten();
  QSignalSpy fertig_signal(&b, &fenster::Hauptbruecke::loginCompleted);
  b.loginSubmit("anna@example.org", "pw");
  while (abfragen() < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  account::save_state(account::AccountState{});
  sekunden(4.1);
  EXPECT_EQ(fertig_signal.count(), 0);
  EXPECT_TRUE(b.loginVisible());
  EXPECT_EQ(state().value("statusText", ""), b.satz("login.err.failed").toStdString());
  loslassen();
}

TEST_F(Anmelden, TheViewOpensCleanAndClosesWithoutItsMode) {
  QSignalSpy sichtbar(&b, &fenster::Hauptbruecke::loginVisibleChanged);
  b._set_login_state("alt", "error");
  b.setLoginVisible(true);
  b._set_login_state("offen", "info");
  b.setLoginVisible(true);
  EXPECT_EQ(sichtbar.count(), 1);
  EXPECT_EQ(state().value("statusText", ""), "offen") << "a second show resets nothing";
  QSignalSpy url(&b, &fenster::Hauptbruecke::openUrlRequested);
  b.openGoogleAuthUrl();
  EXPECT_EQ(url.count(), 0);
  QSignalSpy test(&b, &fenster::Hauptbruecke::onbTestActiveChanged);
  b.setOnbTestActive(true);
  b.setOnbTestActive(true);
  EXPECT_EQ(test.count(), 2);
}

// The device limit's replacement repeats the attempt that hit it: a guest
// start, a Google sign-in (its continuation), a second factor, a password.
TEST_F(Anmelden, TheDeviceReplacementRepeatsTheAttemptThatHitTheLimit) {
  AccountState grenze = account::ergebnis_zustand("device_limit", "fortsetzung-1");
  grenze.devices = Json::array({{{"id", "s9"}, {"device_name", "Alt"}}});
  std::vector<std::string> gast_ersatz;
  std::vector<std::string> google_laeufe;
  b.set_gast_dienste(
      [&](const std::string& replace) {
        gast_ersatz.push_back(replace);
        return grenze;
      },
      [&](const oauth_google::Optionen&) {
        google_laeufe.push_back("google");
        return grenze;
      });
  antwort_ = [&](const std::string&) { return grenze; };

  b.loginReplaceDevice("   ");
  EXPECT_FALSE(b.account_transition_in_progress()) << "a blank id changes nothing";

  b.startGuest();
  fertig();
  ASSERT_EQ(state()["devices"].size(), 1u);
  b.loginReplaceDevice(" s9 ");
  fertig();
  EXPECT_EQ(gast_ersatz, (std::vector<std::string>{"", "s9"}));

  b.loginSubmit("anna@example.org", "pw");
  fertig();
  b.loginReplaceDevice("s9");
  fertig();
  ASSERT_EQ(gesendet.size(), 2u);
  EXPECT_EQ(gesendet[1], (std::array<std::string, 3>{"anna@example.org", "pw", "s9"}));

  antwort_ = [&](const std::string&) {
    return gesendet.size() == 3 ? account::ergebnis_zustand("need_2fa", "p2") : grenze;
  };
  b.loginSubmit("anna@example.org", "pw");
  fertig();
  b.login2fa("111111");
  fertig();
  b.loginReplaceDevice("s9");
  fertig();
  ASSERT_EQ(gesendet.size(), 5u);
  EXPECT_EQ(gesendet[4], (std::array<std::string, 3>{"anna@example.org", "p2", "111111"}));

  b.loginGoogle();
  fertig();
  EXPECT_EQ(google_laeufe.size(), 1u);
  EXPECT_FALSE(b.googleAuthPending());
  EXPECT_EQ(state()["devices"].size(), 1u) << "the Google result with its continuation";
}

TEST_F(Anmelden, ACancelledGoogleAttemptChangesNothing) {
  std::mutex m;
  std::condition_variable cv;
  bool weiter = false;
  b.set_gast_dienste({}, [&](const oauth_google::Optionen&) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return weiter; });
    return account::ergebnis_zustand("error", "spaet");
  });
  b.cancelGoogleLogin();
  EXPECT_EQ(state().value("statusKind", ""), "info") << "nothing pending: nothing changes";
  b.loginGoogle();
  EXPECT_TRUE(b.googleAuthPending());
  b.cancelGoogleLogin();
  EXPECT_FALSE(b.googleAuthPending());
  EXPECT_FALSE(b.account_transition_in_progress());
  {
    std::lock_guard lock(m);
    weiter = true;
  }
  cv.notify_all();
  fertig();
  EXPECT_EQ(state().value("statusText", "x"), "") << "the late result is never shown";
}

// -- sign-out

TEST_F(Anmelden, ASignOutResetsThePreferencesOnlyWhenNothingOvertookIt) {
  struct Fall {
    const char* name;
    int schritte;  // how far the state generation moves; 0: refused
    bool abgemeldet;
  };
  const std::vector<Fall> faelle{{"done", 1, true}, {"refused", 0, false}, {"overtaken by a sign-in", 2, false}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    account::save_state(angemeldet("anna"));
    cfg.set("settings_account", account::account_key("anna@example.org"));
    cfg.set("settings_updated_at", 0);
    cfg.set("theme", "light");
    std::vector<long long> stempel;
    b.set_settings_upload([&](const Json&, long long t) {
      stempel.push_back(t);
      return true;
    });
    b.set_abmelde_dienst([&](const account::AccountState&, std::uint64_t) {
      account::_state_generation += static_cast<std::uint64_t>(f.schritte);
      return f.schritte > 0;
    });
    QSignalSpy begonnen(&b, &fenster::Hauptbruecke::logoutStarted);
    QSignalSpy beendet(&b, &fenster::Hauptbruecke::logoutFinished);
    b.logoutAccount();
    EXPECT_TRUE(b.logout_in_progress());
    fertig();
    EXPECT_EQ(begonnen.count(), 1);
    EXPECT_EQ(beendet.count(), f.abgemeldet ? 1 : 0);
    EXPECT_FALSE(b.logout_in_progress());
    EXPECT_FALSE(b.account_transition_in_progress());
    ASSERT_EQ(stempel.size(), 1u) << "the bound settings go up first";
    EXPECT_GT(stempel[0], 0) << "the current time for a missing stamp";
    EXPECT_EQ(cfg.get("theme"), f.abgemeldet ? config::Config().get("theme") : Json("light"));
    EXPECT_EQ(cfg.get("settings_account"), f.abgemeldet ? Json("") : Json(account::account_key("anna@example.org")));
  }
}

// -- account deletion

TEST_F(Anmelden, TheFarewellHoldsLogoutFinishedUntilItIsConfirmed) {
  account::save_state(angemeldet("anna"));
  std::vector<Json> antworten{Json{{"ok", false}, {"code", "drossel"}, {"retry_after", -3}},
                              Json{{"ok", true}, {"vorgemerkt", true}, {"faellig_at", 1900000000}, {"mail", true}}};
  b.set_loesch_dienst([&] {
    Json a = antworten.front();
    antworten.erase(antworten.begin());
    return a;
  });
  const auto zustand = [&] {
    return Json::parse(QJsonDocument::fromVariant(b._get_account_delete_state()).toJson().toStdString());
  };
  EXPECT_EQ(zustand(), (Json{{"phase", ""}}));
  QSignalSpy beendet(&b, &fenster::Hauptbruecke::logoutFinished);
  b.deleteAccount();
  b.deleteAccount();
  fertig();
  EXPECT_EQ(zustand().value("phase", ""), "error");
  EXPECT_EQ(zustand().value("code", ""), "drossel");
  EXPECT_EQ(zustand().value("retry", -1), 0);
  b.deleteAccount();
  fertig();
  EXPECT_EQ(zustand().value("phase", ""), "done");
  EXPECT_EQ(zustand().value("email", ""), "anna@example.org");
  EXPECT_EQ(beendet.count(), 0) << "the farewell is on screen";
  EXPECT_FALSE(b.logout_in_progress());
  EXPECT_EQ(cfg.get("settings_account"), "") << "the sign-out's clean-up ran";
  b.revokeAccountDeletion("");
  EXPECT_EQ(zustand().value("widerruf_code", ""), "eingabe_unvollstaendig");
  b.resetAccountDelete();
  EXPECT_EQ(zustand().value("phase", ""), "done") << "not during the farewell";
  b.finishAccountDeletion();
  b.finishAccountDeletion();
  EXPECT_EQ(beendet.count(), 1);
  EXPECT_EQ(zustand(), (Json{{"phase", ""}}));
}

TEST_F(Anmelden, ShortcutsShowInTheirStoredOrderAndTheRequestsPassOn) {
  EXPECT_EQ(b.tastenText(""), "");
  EXPECT_TRUE(b.tastenTeile("").isEmpty());
  EXPECT_EQ(b.tastenTeile("left windows+left alt"), (QVariantList{"Win", "Alt"}));
  const QStringList alt_vor_ctrl = b.tastenText("alt+ctrl+space").split(" + ");
  ASSERT_EQ(alt_vor_ctrl.size(), 3);
  EXPECT_EQ(alt_vor_ctrl[0], "Alt");
  QSignalSpy ende(&b, &fenster::Hauptbruecke::quitRequested);
  QSignalSpy willkommen(&b, &fenster::Hauptbruecke::welcomeCloseRequested);
  QSignalSpy zurueck(&b, &fenster::Hauptbruecke::pelkoUpgradeRollbackRequested);
  b.quitApp();
  b.welcomeSchliessen();
  b.rollbackPelkoUpgrade();
  EXPECT_EQ(ende.count() + willkommen.count() + zurueck.count(), 3);
}

}  // namespace
}  // namespace quorvel::start
