// A guest who later signs in to an account, through the real bridge and the
// fake account server: the onboarding mark of this PC and the booked words
// go over to the account, each only where they should.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "../account/konto_ops_fixture.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "core/config.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using account::Json;

const std::string GAST_MAIL = std::string("g1") + account::GAST_MAIL_ENDUNG;

class BrueckeGast : public testing::KontoOpsTest {
 protected:
  void SetUp() override {
    KontoOpsTest::SetUp();
    testing::widget_app();
    history::pfade_neu_bestimmen();
    stats::_test_zuruecksetzen();
    b.set_config(&cfg);
    b.set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    b.set_settings_upload([](const Json&, long long) { return true; });
    b.set_server_me([] { return Json{{"ok", true}}; });
  }
  void TearDown() override {
    b.arbeit_beenden(std::chrono::seconds(10));
    KontoOpsTest::TearDown();
  }
  bool fertig_bis(QSignalSpy& fertig, int anzahl) {
    return testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return fertig.count() == anzahl;
    });
  }
  // The guest of this PC, signed in through the guest start.
  void als_gast(QSignalSpy& fertig, int anzahl) {
    skript("/gast/start",
           {{200,
             {{"access", server.token({{"sub", "g-1"}, {"sid", "gs-1"}, {"gast", true}, {"exp", wand.load() + 3600}})},
              {"refresh", "r-gast"},
              {"email", GAST_MAIL}}}});
    b.startGuest();
    ASSERT_TRUE(fertig_bis(fertig, anzahl));
    ASSERT_TRUE(b._login_ist_gast());
  }
  // The sign-in to anna's account afterwards, and its follow-up workers.
  void als_anna(QSignalSpy& fertig, int anzahl) {
    skript("/login", {{200, token_antwort("anna", "r-anna")}});
    b.loginSubmit("anna@example.org", "pw");
    ASSERT_TRUE(fertig_bis(fertig, anzahl));
    ASSERT_TRUE(testing::ruhig_bis([&] { return b.arbeit_laufend(); }));
  }
  long long markiert(const std::string& key) const {
    const Json liste = cfg.get("onboarded_accounts", Json::array());
    return liste.is_array() ? std::count(liste.begin(), liste.end(), key) : 0;
  }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  config::Config cfg;
  fenster::Hauptbruecke b;
  const std::string anna_key = account::account_key("anna@example.org");
  const std::string gast_key = account::account_key(GAST_MAIL);
};

TEST_F(BrueckeGast, TheOnboardingMarkGoesOverOnlyFromAGuestSetUpHereToAnAccountThatIsNot) {
  struct Fall {
    const char* name;
    bool gast_eingerichtet;
    bool anna_eingerichtet;
    bool danach_anna;
  };
  for (const Fall& f : {Fall{"guest set up, account not", true, false, true},
                        Fall{"guest not set up", false, false, false},
                        Fall{"account set up already", true, true, true}}) {
    SCOPED_TRACE(f.name);
    cfg.set("onboarded_accounts", Json::array());
    account::save_state(account::AccountState{});
    QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
    ASSERT_NO_FATAL_FAILURE(als_gast(fertig, 1));
    if (f.gast_eingerichtet) b._mark_onboarded_here(gast_key);
    if (f.anna_eingerichtet) b._mark_onboarded_here(anna_key);
    skript("/gast/uebernehmen", {{200, {{"ok", true}, {"woerter", 12}}}});
    ASSERT_NO_FATAL_FAILURE(als_anna(fertig, 2));
    EXPECT_EQ(markiert(anna_key), f.danach_anna ? 1 : 0);
    EXPECT_EQ(markiert(gast_key), f.gast_eingerichtet ? 1 : 0) << "the guest keeps its own mark";
  }
  // The booked words go over after every guest sign-in, with the guest's token.
  const auto uebergaben = bodies("/gast/uebernehmen");
  ASSERT_EQ(uebergaben.size(), 3u);
  for (const auto& u : uebergaben) EXPECT_EQ(u.value("gast_refresh", ""), "r-gast");
}

TEST_F(BrueckeGast, WithoutAGuestBeforeNothingIsHandedOver) {
  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  b._mark_onboarded_here(gast_key);
  ASSERT_NO_FATAL_FAILURE(als_anna(fertig, 1));
  EXPECT_TRUE(anfragen_an("/gast/uebernehmen").empty());
  EXPECT_EQ(markiert(anna_key), 0);

  // A guest start forgets a guest noted before: its own sign-in is no hand-over.
  ASSERT_NO_FATAL_FAILURE(als_gast(fertig, 2));
  ASSERT_TRUE(testing::ruhig_bis([&] { return b.arbeit_laufend(); }));
  EXPECT_TRUE(anfragen_an("/gast/uebernehmen").empty());
}

// The feedback dialog offers the account's address for a reply; a guest's
// address is made up and reaches no one, so a guest is offered none.
TEST_F(BrueckeGast, AGuestIsOfferedNoReplyAddressAnAccountItsOwn) {
  QSignalSpy fertig(&b, &fenster::Hauptbruecke::loginCompleted);
  ASSERT_NO_FATAL_FAILURE(als_gast(fertig, 1));
  EXPECT_EQ(b.accountEmail().toStdString(), "");
  skript("/gast/uebernehmen", {{200, {{"ok", true}, {"woerter", 0}}}});
  ASSERT_NO_FATAL_FAILURE(als_anna(fertig, 2));
  EXPECT_EQ(b.accountEmail().toStdString(), "anna@example.org");
}

}  // namespace
}  // namespace quorvel::start
