// Whether the first-run set-up is done on this PC, per account, and the
// set-up a newly signed-in account gets.
#include <gtest/gtest.h>

#include <algorithm>

#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "controller_fixture.h"
#include "dictation/textrules/dictionary_store.h"
#include "records/history/history.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


// A pending start reason overrides every account, an account counts only
// once it set up here, and without an account the global flag decides;
// marking makes each case done, listing an account once.
TEST(EinrichtungHier, DonePerAccountUnlessAStartReasonIsPending) {
  struct Fall {
    const char* name;
    Json werte;
    std::string key;
    bool eingerichtet;
  };
  const std::vector<Fall> faelle{
      {"nobody, settings of an earlier build", Json::object(), "", true},
      {"nobody, fresh machine", {{"onboarded", false}}, "", false},
      {"account set up here", {{"onboarded_accounts", {"k1"}}}, "k1", true},
      {"new account beside another", {{"onboarded_accounts", {"k1"}}, {"onboarded", true}}, "k2", false},
      {"start reason pending", {{"onboarded_accounts", {"k1"}}, {"setup_grund", "hardware"}}, "k1", false},
      {"unreadable list", {{"onboarded_accounts", "k1"}}, "k1", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    config::Config cfg;
    for (const auto& [k, v] : f.werte.items()) cfg.set(k, v);
    fenster::Hauptbruecke bruecke;
    bruecke.set_config(&cfg);
    EXPECT_EQ(bruecke._is_onboarded_here(f.key), f.eingerichtet);
    bruecke._mark_onboarded_here(f.key);
    bruecke._mark_onboarded_here(f.key);
    EXPECT_TRUE(bruecke._is_onboarded_here(f.key));
    EXPECT_EQ(cfg.get("setup_grund", ""), "");
    if (!f.key.empty()) {
      const Json liste = cfg.get("onboarded_accounts");
      EXPECT_EQ(std::count(liste.begin(), liste.end(), f.key), 1) << liste.dump();
    }
  }
}

using EinrichtungNachAnmeldung = testing_ctl::ControllerFixture;

TEST_F(EinrichtungNachAnmeldung, OnlyAnAccountNotSetUpHereGetsTheSetUp) {
  const std::string email = "neu@example.org";
  struct Fall {
    const char* name;
    bool angemeldet;
    Json eingerichtet;
    bool einrichtung;
  };
  for (const Fall& f : {Fall{"signed out", false, Json::array(), false},
                        Fall{"new account", true, Json::array(), true},
                        Fall{"account set up here", true, Json::array({account::account_key(email)}), false}}) {
    SCOPED_TRACE(f.name);
    b.konto_laden = [&] { return f.angemeldet ? Json{{"email", email}, {"refresh_token", "r-1"}} : Json::object(); };
    auto cfg = std::make_unique<config::Config>();
    cfg->set("onboarded_accounts", f.eingerichtet);
    auto c = bauen(std::move(cfg));
    fenster::Hauptbruecke& bruecke = *c->window()->backend();
    ASSERT_FALSE(bruecke.onboardingVisible());

    Q_EMIT bruecke.accountChanged();

    EXPECT_EQ(bruecke.onboardingVisible(), f.einrichtung);
  }
}

// The history and the dictionary follow the account on disk at start
// and at every change: a signed-in user's dictation reaches the history.
TEST_F(EinrichtungNachAnmeldung, ThePerAccountDataFollowsTheAccount) {
  const std::string email = "verlauf@example.org";
  const std::string key = account::account_key(email);
  bool angemeldet = true;
  b.konto_laden = [&] { return angemeldet ? Json{{"email", email}, {"refresh_token", "r-1"}} : Json::object(); };
  auto c = bauen(std::make_unique<config::Config>());
  EXPECT_EQ(c->history().account_key(), key);
  EXPECT_EQ(dictionary::current_account(), key);
  EXPECT_TRUE(c->history().add("Guten Morgen", "de", 1.0, "", {.expected_account = key}));

  angemeldet = false;
  Q_EMIT c->window()->backend()->accountChanged();
  EXPECT_EQ(c->history().account_key(), "");
  EXPECT_EQ(dictionary::current_account(), "");
  EXPECT_TRUE(c->history().items().empty()) << "another account's dictations stay its own";
}

}  // namespace
}  // namespace quorvel::start
