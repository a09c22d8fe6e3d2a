#include "account/auth_anfrage.h"

#include <gtest/gtest.h>

#include "account/anfragen.h"
#include "account/konstanten.h"
#include "account/rechtsstand_sperre.h"
#include "sitzung_fixture.h"

namespace quorvel::account {
namespace {

using testing::FakeKontoServer;

class AuthAnfrageTest : public testing::SitzungTest {
 protected:
  void SetUp() override {
    SitzungTest::SetUp();
    rechtsstand_sperre::freigeben();
  }
  void TearDown() override {
    rechtsstand_sperre::freigeben();
    SitzungTest::TearDown();
  }
  AccountState anmelden(double exp_ab_jetzt = 3600) {
    const AccountState st = sitzung("anna", exp_ab_jetzt);
    save_state(st);
    return st;
  }
  std::size_t an_me() const { return anfragen_an("/me").size(); }
};

TEST_F(AuthAnfrageTest, MitFrischemTokenAlsBearer) {
  const AccountState st = anmelden();
  fake.skript("/me", {FakeKontoServer::json(200, {{"ok", true}})});
  const ResultPair a = _auth_req("GET", "/me");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body["ok"], true);
  ASSERT_EQ(an_me(), 1u);
  EXPECT_EQ(anfragen_an("/me")[0].authorization, "Bearer " + st.access_token);
}

TEST_F(AuthAnfrageTest, LokaleAntwortenOhneNetz) {
  ResultPair a = _auth_req("GET", "/me");
  EXPECT_EQ(a.status, std::nullopt);
  EXPECT_EQ(a.body["code"], "not_logged_in");

  AccountState verworfen = anmelden();
  verworfen.session_rejected = true;
  save_state(verworfen);
  a = _auth_req("GET", "/me");
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.body["code"], "session_ended");

  // Refreshes held back and the token expired: the server would refuse it.
  save_state(sitzung("anna", -30));
  _refresh_failure({"u-anna", "s-anna"}, {{"retry_after", 200}});
  a = _auth_req("POST", "/settings", Json::object());
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(a.body["code"], "rate_limited");
  EXPECT_DOUBLE_EQ(a.body["retry_after"].get<double>(), 200.0);
  EXPECT_TRUE(fake.anfragen().empty());
}

TEST_F(AuthAnfrageTest, ServerantwortenKommenUnveraendertZurueck) {
  anmelden();
  fake.skript("/me", {FakeKontoServer::json(401, {{"code", "session_ended"}})});
  ResultPair a = _auth_req("GET", "/me");
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(an_me(), 1u);  // no refresh, no second request
  EXPECT_TRUE(anfragen_an("/refresh").empty());

  fake.skript("/settings", {FakeKontoServer::json(403, {{"code", "legal_acceptance_required"}})});
  a = _auth_req("POST", "/settings", Json{{"x", 1}});
  EXPECT_EQ(a.status, 403);
  EXPECT_TRUE(rechtsstand_sperre::gesperrt());
}

TEST_F(AuthAnfrageTest, GebundenAnEineSitzungDieNichtMehrGilt) {
  const AccountState anna = anmelden();
  const auto id = session_identity(anna);
  const auto gen = _state_generation.load();
  fake.skript("/me", {FakeKontoServer::json(200, Json::object())});
  const ResultPair ok = _auth_req_for("GET", "/me", nullptr, id, gen);
  EXPECT_EQ(ok.status, 200);
  // Signed out and in again meanwhile, the same account even.
  _state_generation.fetch_add(1);
  EXPECT_EQ(_auth_req_for("GET", "/me", nullptr, id, gen).body["code"], "session_changed");
  save_state(sitzung("bert"));
  const ResultPair a = _auth_req_for("GET", "/me", nullptr, id, std::nullopt);
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.body["code"], "session_changed");
  EXPECT_FALSE(_auth_request_owner().binding);
  EXPECT_EQ(an_me(), 1u);
}

TEST_F(AuthAnfrageTest, BindungKommtAuchNachEinemFehlerZurueck) {
  const AccountState st = anmelden();
  const AuthBinding aussen{{"u-aussen", "s"}, 7};
  _auth_request_owner().binding = aussen;
  fake.skript("/me", {FakeKontoServer::abbruch()});
  EXPECT_ANY_THROW(_auth_req_for("GET", "/me", nullptr, session_identity(st), std::nullopt));
  ASSERT_TRUE(_auth_request_owner().binding);
  EXPECT_EQ(_auth_request_owner().binding->identity, aussen.identity);
  _auth_request_owner().binding.reset();
}

}  // namespace
}  // namespace quorvel::account
