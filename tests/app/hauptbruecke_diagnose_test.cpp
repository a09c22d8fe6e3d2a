#include <gtest/gtest.h>

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/account.h"
#include "account/signatur_ring.h"
#include "fake_server/konto_server.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "core/config.h"
#include "watch/fehlerhinweis.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


// The consent service's server side, scripted: each request waits until the
// test answers it.
class Freigabe : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    signatur_ring::setze_schluessel({ring_.public_b64()});
    fehlerhinweis::zuruecksetzen();
    fehlerhinweis::set_uhr([this] { return uhr_; });
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
    b->set_zustimmung_aendern([this](bool an, const std::string& subjekt) {
      std::unique_lock lock(m_);
      anfragen_.emplace_back(an, subjekt);
      const std::size_t nr = anfragen_.size();
      cv_.wait(lock, [&] { return antworten_.size() >= nr; });
      return antworten_[nr - 1];
    });
  }
  void TearDown() override {
    antworte(Json{{"ok", true}});
    antworte(Json{{"ok", true}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->diagnostic_busy() == 0; }, 20000));
    b.reset();
    fehlerhinweis::anmelden();
    fehlerhinweis::set_uhr({});
    fehlerhinweis::zuruecksetzen();
    account::save_state(account::AccountState{});
    signatur_ring::setze_schluessel({});
    StartTest::TearDown();
  }
  // A signed-in session whose access token the client's ring verifies.
  void anmelden(const std::string& name) {
    account::AccountState st;
    st.status = "loggedin";
    st.email = name + "@example.org";
    st.refresh_token = "r-" + name;
    st.access_exp = static_cast<double>(std::time(nullptr)) + 3600.0;
    st.access_token = ring_.zugang("u-" + name, "s-" + name, st.access_exp);
    account::save_state(st);
  }
  void antworte(Json antwort) {
    std::lock_guard lock(m_);
    antworten_.push_back(std::move(antwort));
    cv_.notify_all();
  }
  std::size_t angefragt() {
    std::lock_guard lock(m_);
    return anfragen_.size();
  }
  QVariantMap stand() { return b->diagnosticConsentState(); }

  testing::TestRing ring_;
  double uhr_ = 1000.0;
  config::Config cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<bool, std::string>> anfragen_;
  std::vector<Json> antworten_;
};

TEST_F(Freigabe, WithoutAnAccountEitherWaySaysSignInAndStartsNothing) {
  for (const bool an : {true, false}) {
    QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::diagnosticConsentChanged);
    b->setDiagnosticConsent(an);
    EXPECT_EQ(geaendert.count(), 1);
    const QVariantMap s = stand();
    EXPECT_EQ(s["errorKey"].toString(), "fehlermelden.err.anmelden");
    EXPECT_FALSE(s["error"].toString().isEmpty());
    EXPECT_FALSE(s["busy"].toBool());
    EXPECT_FALSE(s["angemeldet"].toBool());
    EXPECT_FALSE(s["enabled"].toBool());
  }
  EXPECT_EQ(angefragt(), 0u);
  EXPECT_EQ(stand().keys().size(), 9);
}

TEST_F(Freigabe, ASecondSwitchOnWaitsButASwitchOffActsHereAtOnceAndTheLastAnswerDecides) {
  anmelden("ada");
  b->setDiagnosticConsent(true);
  b->setDiagnosticConsent(true);  // ignored while one runs
  ASSERT_TRUE(QTest::qWaitFor([&] { return angefragt() == 1; }, 20000));
  EXPECT_TRUE(stand()["busy"].toBool());
  EXPECT_TRUE(stand()["ziel"].toBool());
  EXPECT_TRUE(stand()["angemeldet"].toBool());
  EXPECT_TRUE(stand()["datenschutzUrl"].toString().endsWith("#diagnose"));

  b->setDiagnosticConsent(false);
  EXPECT_TRUE(account::load_state_strict()->diagnostic_disabled_locally) << "off on this device before any answer";
  EXPECT_FALSE(stand()["ziel"].toBool());
  ASSERT_TRUE(QTest::qWaitFor([&] { return angefragt() == 2; }, 20000));
  {
    std::lock_guard lock(m_);
    EXPECT_EQ(anfragen_[0], std::make_pair(true, std::string("u-ada")));
    EXPECT_EQ(anfragen_[1], std::make_pair(false, std::string("u-ada")));
  }
  antworte(Json{{"ok", false}, {"error", "x"}, {"key", "fehlermelden.err.rechtsannahme"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->diagnostic_busy() == 1; }, 20000));
  EXPECT_TRUE(stand()["busy"].toBool()) << "until both have answered";
  EXPECT_EQ(stand()["errorKey"].toString(), "fehlermelden.err.rechtsannahme");
  antworte(Json{{"ok", true}, {"error", ""}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->diagnostic_busy() == 0; }, 20000));
  EXPECT_EQ(stand()["errorKey"].toString(), "");
  EXPECT_EQ(stand()["error"].toString(), "");
}

TEST_F(Freigabe, AnErrorWithoutKeyIsUnconfirmedAndAnotherAccountsAnswerIsNotShown) {
  anmelden("ada");
  b->setDiagnosticConsent(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return angefragt() == 1; }, 20000));
  antworte(Json{{"ok", false}, {"error", "Zeitüberschreitung"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->diagnostic_busy() == 0; }, 20000));
  EXPECT_EQ(stand()["errorKey"].toString(), "fehlermelden.err.nicht_bestaetigt");

  b->setDiagnosticConsent(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return angefragt() == 2; }, 20000));
  anmelden("bea");
  antworte(Json{{"ok", false}, {"error", "x"}, {"key", "fehlermelden.err.rechtsannahme"}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->diagnostic_busy() == 0; }, 20000));
  EXPECT_EQ(stand()["errorKey"].toString(), "") << "asked for ada, shown to bea";
}

TEST_F(Freigabe, TheNoticeDueNowIsShownWithTheSendOfferOnlyForASignedInUser) {
  // What QML reads: null while no notice is due, never undefined.
  QJSEngine js;
  QJSEngine::setObjectOwnership(b.get(), QJSEngine::CppOwnership);
  js.globalObject().setProperty("Backend", js.newQObject(b.get()));
  const auto keiner = [&js] { return js.evaluate("Backend.fehlerHinweis === null").toBool(); };
  EXPECT_TRUE(keiner()) << "no notice due";
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::fehlerHinweisChanged);
  ASSERT_TRUE(fehlerhinweis::zeigen("E42", "Etwas ging schief", true, std::string("n1")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return geaendert.count() > 0; }, 20000)) << "through the observer";
  QVariantMap h = b->fehlerHinweis().toMap();
  EXPECT_EQ(h["kennung"].toString(), "n1");
  EXPECT_EQ(h["code"].toString(), "E42");
  EXPECT_EQ(h["status"].toString(), "offen");
  EXPECT_FALSE(h["senden"].toBool()) << "signed out";
  EXPECT_FALSE(h["angemeldet"].toBool());
  anmelden("ada");
  h = b->fehlerHinweis().toMap();
  EXPECT_TRUE(h["senden"].toBool()) << "the bridge registered its report sender";
  EXPECT_TRUE(h["angemeldet"].toBool());
  b->fehlerHinweisAntwort("n1", false);

  // With a sender the offer stands for a signed-in user only.
  fehlerhinweis::anmelden([] {}, [](const std::string&, fehlerhinweis::Fertig) { return false; });
  uhr_ += 60.0;
  ASSERT_TRUE(fehlerhinweis::zeigen("E43", "", true, std::string("n2")));
  h = b->fehlerHinweis().toMap();
  EXPECT_TRUE(h["senden"].toBool());
  account::save_state(account::AccountState{});
  EXPECT_FALSE(b->fehlerHinweis().toMap()["senden"].toBool());
  anmelden("ada");
  const QString adresse = h["rueckmeldungUrl"].toString();
  EXPECT_FALSE(adresse.isEmpty());
  EXPECT_EQ(stand()["datenschutzUrl"].toString(), adresse + "#diagnose");

  // An empty or unknown identity changes nothing; closing removes it.
  b->fehlerHinweisSchliessen("");
  b->fehlerHinweisAntwort("n9", false);
  EXPECT_EQ(b->fehlerHinweis().toMap()["kennung"].toString(), "n2");
  b->fehlerHinweisAntwort("n2", false);
  EXPECT_TRUE(keiner());
}

}  // namespace
}  // namespace quorvel::start
