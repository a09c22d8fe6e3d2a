#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "dienst_fixture.h"
#include "fake_google.h"
#include "speicher_postgres.h"

namespace quorvel::konto::testing {
namespace {

using nlohmann::json;

// The sign-in paths on each storage backend.
class GooglePfade : public DienstTest, public ::testing::WithParamInterface<speicher::testing::Backend> {
 protected:
  void SetUp() override {
    if (GetParam().postgres) {
      auto& pg = speicher::testing::postgres();
      QUORVEL_SKIP_WITHOUT_POSTGRES(pg.server, pg.warum_nicht);
    }
    DienstTest::SetUp();
  }
  void einstellen(Einstellungen& e) override {
    if (GetParam().postgres) e.speicher_ort = speicher::testing::frische_datenbank();
    e.google_client_id = "client-1";
    e.google_client_secret = "geheim-1";
    e.google_token_url = google.url();
    e.max_geraete = 1;
  }
  json tausch(const std::string& code, const std::string& fp, const json& mehr = json::object()) {
    json b = {{"code", code},
              {"code_verifier", std::string(86, 'v')},
              {"redirect_uri", "http://127.0.0.1:5123/callback"},
              {"fingerprint", fp},
              {"device_name", "PC " + fp}};
    for (const auto& [k, v] : mehr.items()) b[k] = v;
    return b;
  }
  FakeGoogle google;
};

TEST_P(GooglePfade, TheServiceExchangesTheCodeWithItsSecretAndOpensASession) {
  auto r = post("/oauth/google/exchange", tausch("gut", "fp-1"));
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(payload_von(r.body["access"])["email"], "Gina@Example.org");
  const auto f = google.letztes();
  EXPECT_EQ(f.find("client_secret")->second, "geheim-1");
  EXPECT_EQ(f.find("code_verifier")->second, std::string(86, 'v'));
  EXPECT_EQ(f.find("redirect_uri")->second, "http://127.0.0.1:5123/callback");
  EXPECT_EQ(f.find("grant_type")->second, "authorization_code");

  // The account has one place: the second device gets the list and a
  // continuation, and takes the first one's place with it.
  auto voll = post("/oauth/google/exchange", tausch("gut", "fp-2"));
  ASSERT_EQ(voll.status, 409);
  EXPECT_EQ(voll.body["error"], "device_limit");
  ASSERT_EQ(voll.body["devices"].size(), 1u);
  const std::string erster = voll.body["devices"][0]["id"];
  auto weiter = post("/oauth/google/complete", {{"continuation", voll.body["continuation"]},
                                                {"replace", erster},
                                                {"fingerprint", "fp-2"},
                                                {"device_name", "PC 2"}});
  EXPECT_EQ(weiter.status, 200) << weiter.body.dump();
  EXPECT_EQ(post("/oauth/google/complete", {{"continuation", "gefaelscht.x"}, {"replace", ""},
                                            {"fingerprint", "fp-3"}, {"device_name", "PC 3"}})
                .body["code"],
            "expired_relogin");
}

TEST_P(GooglePfade, Refusals) {
  struct Fall {
    const char* was;
    std::function<void()> vorher;
    json body;
    int status;
    std::string code;
  };
  const std::vector<Fall> faelle = {
      {"a redirect that is not the loopback", [] {}, tausch("gut", "fp", {{"redirect_uri", "https://evil.example/cb"}}),
       400, "bad_redirect_uri"},
      {"a host name for the loopback", [] {}, tausch("gut", "fp", {{"redirect_uri", "http://localhost:5/callback"}}), 400,
       "bad_redirect_uri"},
      {"no verifier", [] {}, tausch("gut", "fp", {{"code_verifier", ""}}), 400, "oauth_incomplete"},
      {"Google refuses the code", [] {}, tausch("falsch", "fp"), 401, "google_auth_failed"},
      {"a token for another client", [&] { google.claims["aud"] = "fremd"; }, tausch("gut", "fp"), 401,
       "google_auth_failed"},
      {"an expired token", [&] { google.claims["exp"] = 1; }, tausch("gut", "fp"), 401, "google_auth_failed"},
      {"an unconfirmed address", [&] { google.claims["email_verified"] = false; }, tausch("gut", "fp"), 403,
       "google_email_unverified"},
      {"no address", [&] { google.claims.erase("email"); }, tausch("gut", "fp"), 400, "google_data_incomplete"},
  };
  const json gut = google.claims;
  for (const Fall& f : faelle) {
    google.claims = gut;
    f.vorher();
    auto r = post("/oauth/google/exchange", f.body);
    EXPECT_EQ(r.status, f.status) << f.was;
    EXPECT_EQ(r.body["code"], f.code) << f.was;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, GooglePfade,
                         ::testing::Values(speicher::testing::Backend{"Sqlite"}, speicher::testing::Backend{"Postgres", true}),
                         speicher::testing::backend_name);

class GoogleNichtEingerichtet : public DienstTest {};

TEST_F(GoogleNichtEingerichtet, AnswersThatItIsNotSetUp) {
  EXPECT_EQ(post("/oauth/google/exchange", {{"code", "gut"}}).body["code"], "google_not_configured");
}

}  // namespace
}  // namespace quorvel::konto::testing
