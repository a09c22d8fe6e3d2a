// Google sign-in through the real bridge and the real browser hand-over:
// the desktop's (recorded) browser gets the address, a scripted browser
// follows it to the loopback redirect, and the fake account server
// exchanges the code.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../account/konto_ops_fixture.h"
#include "account/konto_stand.h"
#include "account/oauth_google.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "platform/shell_open.h"
#include "records/history/history.h"
#include "records/stats.h"

namespace quorvel::start {
namespace {

using account::Json;

// The value of one query parameter of an address, decoded.
std::string parameter(const std::string& url, const std::string& name) {
  const auto frage = url.find('?');
  if (frage == std::string::npos) return {};
  const std::string rest = url.substr(frage + 1);
  std::size_t a = 0;
  while (a <= rest.size()) {
    auto e = rest.find('&', a);
    if (e == std::string::npos) e = rest.size();
    const std::string teil = rest.substr(a, e - a);
    const auto gl = teil.find('=');
    if (teil.substr(0, gl) == name) return httplib::detail::decode_url(teil.substr(gl + 1), true);
    a = e + 1;
  }
  return {};
}

class BrueckeGoogle : public testing::KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    testing::widget_app();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    platform::sim_shell_leeren();
    oauth_google::_setze_einrichtung("client-1.apps", "https://accounts.example/o/oauth2/v2/auth");
    b.set_config(&cfg);
    b.set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b.set_settings_upload([](const Json&, long long) { return true; });
    b.set_server_me([] { return Json{{"ok", true}}; });
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    oauth_google::_beenden();
    oauth_google::_setze_einrichtung({}, {});
    KontoOpsTest::TearDown();
  }
  // Events until `fertig` holds (failsafe: 30 s; nothing here waits on time).
  static bool bis(const std::function<bool()>& fertig) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fertig()) {
      if (std::chrono::steady_clock::now() > ende) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // The address the desktop's browser was given, once it was.
  static std::string im_browser() {
    std::string adresse;
    bis([&] {
      for (const auto& url : platform::sim_shell_geoeffnet())
        if (url.starts_with("https://accounts.example/")) adresse = url;
      return !adresse.empty();
    });
    return adresse;
  }
  // What the browser does once the user chose the account: back to the
  // program's loopback address with a code; the page's status code.
  static int zurueck_mit_code(const std::string& adresse, const std::string& code) {
    const std::string redirect = parameter(adresse, "redirect_uri");
    httplib::Client client(redirect.substr(0, redirect.find("/callback")));
    const auto antwort = client.Get("/callback?code=" + code + "&state=" + parameter(adresse, "state"));
    return antwort ? antwort->status : 0;
  }
  Json state() const { return Json::parse(QJsonDocument::fromVariant(b.loginState()).toJson().toStdString()); }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  config::Config cfg;
  fenster::Hauptbruecke b;
};

TEST_F(BrueckeGoogle, TheBrowserComesBackWithACodeAndTheAccountIsSignedIn) {
  skript("/oauth/google/exchange", {{200, token_antwort("gina", "r-gina")}});
  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  QSignalSpy geoeffnet(&b, &fenster::Hauptbruecke::openUrlRequested);
  b.setLoginVisible(true);
  b.loginGoogle();
  EXPECT_TRUE(b.googleAuthPending());
  EXPECT_EQ(state().value("statusKind", ""), "busy");
  const std::string adresse = im_browser();
  ASSERT_FALSE(adresse.empty());

  // The browser window got lost: the view opens the same address again.
  ASSERT_TRUE(bis([&] {
    b.openGoogleAuthUrl();
    return geoeffnet.count() > 0;
  }));
  EXPECT_EQ(geoeffnet.last().at(0).toString().toStdString(), adresse);

  EXPECT_EQ(zurueck_mit_code(adresse, "c-1"), 200);
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << state().dump();
  EXPECT_FALSE(b.googleAuthPending());
  EXPECT_FALSE(b.loginVisible());
  EXPECT_EQ(account::load_state().email, "gina@example.org");
  const auto gesendet = bodies("/oauth/google/exchange");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0]["code"], "c-1");
  EXPECT_EQ(gesendet[0]["redirect_uri"], parameter(adresse, "redirect_uri"));
  EXPECT_TRUE(anfragen_an("/login").empty());
}

// An account with a second factor: the Google attempt stops at the code,
// which then goes to the server with the attempt's pending mark.
TEST_F(BrueckeGoogle, ASecondFactorAfterGoogleAsksForTheCodeAndFinishesWithIt) {
  skript("/oauth/google/exchange", {{200, {{"needs_2fa", true}, {"pending", "p-google"}}}});
  skript("/login/2fa", {{200, token_antwort("gina", "r-gina")}});
  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  b.setLoginVisible(true);
  b.loginGoogle();
  const std::string adresse = im_browser();
  ASSERT_FALSE(adresse.empty());
  EXPECT_EQ(zurueck_mit_code(adresse, "c-2"), 200);
  ASSERT_TRUE(bis([&] { return state().value("needs2fa", false); })) << state().dump();
  EXPECT_FALSE(b.googleAuthPending());
  EXPECT_EQ(fertig.count(), 0);
  EXPECT_EQ(state().dump().find("p-google"), std::string::npos) << "the pending mark stays in the bridge";

  b.login2fa(" 123456 ");
  ASSERT_TRUE(bis([&] { return fertig.count() == 1; })) << state().dump();
  const auto gesendet = bodies("/login/2fa");
  ASSERT_EQ(gesendet.size(), 1u);
  EXPECT_EQ(gesendet[0]["pending"], "p-google");
  EXPECT_EQ(gesendet[0]["code"], "123456");
  EXPECT_EQ(account::load_state().email, "gina@example.org");
}

}  // namespace
}  // namespace quorvel::start
