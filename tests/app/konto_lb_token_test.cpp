// The ranking views of the main window get the account's access token at
// construction and again when the sign-in gate opens.
#include <gtest/gtest.h>

#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "core/paths.h"
#include "woerter_fixture.h"

namespace quorvel::start::testing_ctl {
namespace {

using KontoTokenTest = WoerterFixture;

std::string token(controller::Controller& c) { return c.window()->backend()->token(); }

TEST_F(KontoTokenTest, TheHeldAccountsTokenAtConstructionAndAfterSignIn) {
  auto c = bauen();
  EXPECT_EQ(token(*c), "tok-a");

  anmelden("b");
  c->window()->backend()->set_login_gate_active(true);
  EXPECT_EQ(token(*c), "tok-a") << "a gate that closes reloads nothing";
  c->window()->backend()->set_login_gate_active(false);
  EXPECT_EQ(token(*c), "tok-b");

  // An unreadable state keeps the account and token held so far.
  konto_kaputt(true);
  c->window()->backend()->set_login_gate_active(true);
  c->window()->backend()->set_login_gate_active(false);
  EXPECT_EQ(token(*c), "tok-b");
}

TEST_F(KontoTokenTest, NoTokenWithoutAnAccountObject) {
  konto_kaputt(true);
  auto c = bauen();
  konto_kaputt(false);
  c->window()->backend()->set_login_gate_active(true);
  c->window()->backend()->set_login_gate_active(false);
  EXPECT_EQ(token(*c), "");
}

class KontoDateiTokenTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    paths::nutzerordner_vergessen();
  }
  void TearDown() override {
    paths::nutzerordner_vergessen();
    ControllerFixture::TearDown();
  }
};

TEST_F(KontoDateiTokenTest, TheStoredAccountOfTheProgramsOwnLoader) {
  account::AccountState st;
  st.email = "a@example.org";
  st.access_token = "tok-gespeichert";
  st.refresh_token = "r";
  account::save_state(st);

  auto c = bauen();
  EXPECT_EQ(token(*c), "tok-gespeichert");
  EXPECT_TRUE(account::is_logged_in(c->account()));
  EXPECT_EQ(account::email(c->account()), "a@example.org");
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
