// The account road of the main bridge once against the real account service,
// started in-process on a free loopback port with its data in the test's own
// folder and sign-ups confirmed at once: sign-up, password sign-in, the
// second factor set up with a code the test computes, a sign-in that asks
// for it, the device list, one settings synchronisation and the sign-out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "account/account.h"
#include "account/anfragen.h"
#include "account/erneuerung.h"
#include "account/konto_stand.h"
#include "account/signatur_ring.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "config_folder.h"
#include "core/config.h"
#include "core/paths.h"
#include "konto/dienst.h"
#include "konto/totp.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "bruecke_dienst_fixture.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeHauptweg : public testing_bruecke::BrueckeAmDienst {
 protected:
  void vorbereiten() override {
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
  }
  // The service's clock stands still, so the authenticator codes below
  // belong to the steps it checks them against, however slow the run.
  void einstellen(konto::Einstellungen& e) override {
    e.uhr = [t = jetzt_] { return t; };
  }
  static bool bis(const std::function<bool()>& fertig) {
    return testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return fertig();
    });
  }
  static Json json(const QVariant& wert) { return Json::parse(QJsonDocument::fromVariant(wert).toJson().toStdString()); }
  Json anmeldung() const { return json(b->loginState()); }
  Json zwei_faktor() const { return json(b->_get_twofa_state()); }
  // The authenticator's code `versatz` steps from the service's time.
  std::string code(const std::string& geheim, int versatz) const {
    const auto roh = konto::totp::base32_aus(geheim);
    EXPECT_TRUE(roh.has_value()) << geheim;
    return konto::totp::code(roh.value_or(""), jetzt_ / konto::totp::SCHRITT_S + versatz);
  }

  const std::int64_t jetzt_ = static_cast<std::int64_t>(std::time(nullptr));

};

TEST_F(BrueckeHauptweg, SignUpSignInSecondFactorDevicesSyncAndSignOut) {
  const QString email = QStringLiteral("weg@example.org");
  const QString passwort = QStringLiteral("lange-genug-1");
  QSignalSpy fertig(b.get(), &fenster::Hauptbruecke::loginCompleted);
  QSignalSpy abgemeldet(b.get(), &fenster::Hauptbruecke::logoutFinished);

  b->signupSubmit(email, passwort);
  ASSERT_TRUE(bis([&] { return anmeldung().value("statusKind", "") != "busy"; }));
  ASSERT_NE(anmeldung().value("statusKind", ""), "error") << anmeldung().dump();

  b->loginSubmit(email, passwort);
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << anmeldung().dump();
  EXPECT_EQ(account::load_state().email, email.toStdString());
  EXPECT_TRUE(b->accountInfo().value("loggedIn").toBool());

  b->twofaEnroll();
  ASSERT_TRUE(bis([&] { return zwei_faktor().value("enrolling", false); })) << zwei_faktor().dump();
  const std::string geheim = zwei_faktor().value("secret", "");
  ASSERT_FALSE(geheim.empty());
  EXPECT_FALSE(zwei_faktor()["qr"].empty()) << "the set-up shows its QR code";
  b->twofaVerify(QString::fromStdString(code(geheim, 0)));
  ASSERT_TRUE(bis([&] { return zwei_faktor().value("enabled", false); })) << zwei_faktor().dump();
  EXPECT_FALSE(zwei_faktor()["backup"].empty());

  b->logoutAccount();
  ASSERT_TRUE(bis([&] { return abgemeldet.count() == 1; }));
  EXPECT_FALSE(b->accountInfo().value("loggedIn").toBool());

  // The next sign-in asks for the second factor; the code of the next step
  // is still within the service's tolerance and not yet spent.
  b->loginSubmit(email, passwort);
  ASSERT_TRUE(bis([&] { return anmeldung().value("needs2fa", false); })) << anmeldung().dump();
  EXPECT_EQ(fertig.count(), 1);
  b->login2fa(QString::fromStdString(code(geheim, 1)));
  ASSERT_TRUE(bis([&] { return fertig.count() == 2; })) << anmeldung().dump();

  b->refreshDevices();
  ASSERT_TRUE(bis([&] { return !json(b->accountDevices()).empty(); }));
  const Json geraete = json(b->accountDevices());
  ASSERT_EQ(geraete.size(), 1u) << geraete.dump() << ": the first session ended at the sign-out";
  EXPECT_TRUE(geraete[0].value("current", false));

  QSignalSpy abgeglichen(b.get(), &fenster::Hauptbruecke::settingsSyncFinished);
  ASSERT_TRUE(testing::ruhig_bis([&] { return b->arbeit_laufend(); }));
  abgeglichen.clear();
  b->syncSettings();
  ASSERT_TRUE(bis([&] { return abgeglichen.count() >= 1; }));
  EXPECT_TRUE(abgeglichen.last().at(0).toBool()) << "the service answered the synchronisation";

  b->logoutAccount();
  ASSERT_TRUE(bis([&] { return abgemeldet.count() == 2; }));
  EXPECT_FALSE(account::load_state().is_logged_in());
  EXPECT_TRUE(json(b->accountDevices()).empty());
}

}  // namespace
}  // namespace quorvel::start
