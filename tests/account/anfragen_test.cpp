#include "account/anfragen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "account/account.h"
#include "account/erneuerung.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"
#include "anfragen_fixture.h"
#include "core/http_client.h"

namespace quorvel::testing {
namespace {

using account::Json;
using Skript = FakeKontoServer::Skript;

Skript mit_kopf(Skript s, const std::string& retry_after) {
  s.kopf.emplace_back("Retry-After", retry_after);
  return s;
}

TEST_F(AnfragenTest, RetriesAndRetryAfterFollowTheTable) {
  const Skript s503 = FakeKontoServer::json(503, Json::object());
  const struct {
    const char* fall;
    const char* method;
    const char* path;
    std::vector<Skript> antworten;
    std::size_t versuche;
    int status;
    std::optional<double> retry_after;  // none: the key is absent
    double gewartet_s;
  } faelle[] = {
      {"GET anywhere, 503 three times", "GET", "/irgendwo", {s503, s503, s503}, 3, 503, std::nullopt, 1.2},
      {"GET, second attempt answers", "GET", "/irgendwo", {s503, FakeKontoServer::json(200, {{"a", 1}})}, 2, 200,
       std::nullopt, 0.4},
      {"POST outside the safe paths", "POST", "/signup", {s503, s503}, 1, 503, std::nullopt, 0.0},
      {"POST safe path, 502 with header 120", "POST", "/login", {mit_kopf(FakeKontoServer::json(502, {}), "120")}, 1,
       502, 120.0, 0.0},
      {"429 without hints", "POST", "/login", {FakeKontoServer::json(429, {})}, 1, 429, 60.0, 0.0},
      {"429 header 5, body 30", "POST", "/login", {mit_kopf(FakeKontoServer::json(429, {{"retry_after", 30}}), "5")},
       1, 429, 30.0, 0.0},
      {"429 header 0", "POST", "/login", {mit_kopf(FakeKontoServer::json(429, {}), "0")}, 1, 429, 1.0, 0.0},
      {"429 date in the past", "POST", "/login",
       {mit_kopf(FakeKontoServer::json(429, {}), "Wed, 21 Oct 2015 07:28:00 GMT")}, 1, 429, 1.0, 0.0},
      {"429 header neither number nor date", "POST", "/login", {mit_kopf(FakeKontoServer::json(429, {}), "bald")}, 1,
       429, 60.0, 0.0},
      {"429 hint beyond a day", "POST", "/login", {FakeKontoServer::json(429, {{"retry_after", 1e12}})}, 1, 429,
       86400.0, 0.0},
      {"429 after a retry-safe GET is not repeated", "GET", "/me", {FakeKontoServer::json(429, {}), s503}, 1, 429,
       60.0, 0.0},
      {"5xx with an unusable body hint is retried", "POST", "/refresh",
       {FakeKontoServer::json(500, {{"retry_after", "bald"}}), s503, FakeKontoServer::json(500, {{"x", 1}})}, 3, 500,
       std::nullopt, 1.2},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::size_t vorher = fake.anfragen().size();
    const double start = vergangen_s();
    fake.skript(f.path, f.antworten);
    const account::ResultPair r = account::_req(f.method, f.path, f.method == std::string("GET") ? Json() : Json::object());
    EXPECT_EQ(fake.anfragen().size() - vorher, f.versuche);
    EXPECT_EQ(r.status, f.status);
    if (f.retry_after) {
      ASSERT_TRUE(r.body.contains("retry_after"));
      EXPECT_DOUBLE_EQ(r.body["retry_after"].get<double>(), *f.retry_after);
    } else {
      EXPECT_FALSE(r.body.contains("retry_after") && r.body["retry_after"].is_number());
    }
    EXPECT_NEAR(vergangen_s() - start, f.gewartet_s, 1e-6);
    fake.skript(f.path, {});
  }
}

TEST_F(AnfragenTest, BodiesAlwaysComeBackAsFreshObjects) {
  const struct {
    const char* fall;
    Skript antwort;
    int status;
    Json body;
  } faelle[] = {
      {"empty 200", FakeKontoServer::text(200, "", "application/json"), 200, Json::object()},
      {"null", FakeKontoServer::text(200, "null", "application/json"), 200, Json::object()},
      {"list", FakeKontoServer::text(200, "[1, 2]", "application/json"), 200, Json::object()},
      {"html error", FakeKontoServer::text(404, "<html>nope</html>", "text/html"), 404, Json::object()},
      {"error with code", FakeKontoServer::json(401, {{"code", "session_ended"}}), 401, {{"code", "session_ended"}}},
      {"redirect not followed", FakeKontoServer::umleitung("/anderswo"), 302, Json::object()},
      {"number beyond range", FakeKontoServer::text(200, R"({"n": 1e400})", "application/json"), 200,
       {{"n", INFINITY}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    fake.skript("/signup", {f.antwort});
    const account::ResultPair r = account::_req("POST", "/signup", Json::object());
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.body, f.body);
  }
}

TEST_F(AnfragenTest, NoUsableAnswerRaises) {
  fake.skript("/signup", {FakeKontoServer::text(200, "<html>ok</html>", "text/html")});
  EXPECT_THROW(account::_req("POST", "/signup", Json::object()), account::KeinJson);
  fake.skript("/signup", {FakeKontoServer::text(200, "{\"a\": \"\xff\"}", "application/json")});
  EXPECT_THROW(account::_req("POST", "/signup", Json::object()), account::KeinJson);
  // A dropped connection is no answer and is not tried again, even on a GET.
  fake.skript("/me", {FakeKontoServer::abbruch(), FakeKontoServer::json(200, {})});
  const std::size_t vorher = fake.anfragen().size();
  EXPECT_THROW(account::_req("GET", "/me"), http::Verbindungsfehler);
  EXPECT_EQ(fake.anfragen().size() - vorher, 1u);
  fake.skript("/me", {FakeKontoServer::langsam(FakeKontoServer::json(200, {}))});
  EXPECT_THROW(account::_req("GET", "/me", nullptr, {}, 0.2), http::Zeitueberschreitung);
}

TEST_F(AnfragenTest, HeadersAndBodyAsSent) {
  account::_req("POST", "/signup", Json{{"email", "a@example.org"}}, "tok", 8.0, {.sync_proof = "sp"});
  account::_req("GET", "/me?x=1");
  const auto anfragen = fake.anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0].kopfwert("Content-Type"), "application/json");
  EXPECT_EQ(anfragen[0].kopfwert("User-Agent"), "Quorvel-Desktop");
  EXPECT_EQ(anfragen[0].kopfwert("Authorization"), "Bearer tok");
  EXPECT_EQ(anfragen[0].kopfwert("X-Sync-Proof"), "sp");
  EXPECT_EQ(anfragen[0].kopfwert("X-Diagnostic-Proof"), std::nullopt);
  EXPECT_EQ(anfragen[0].body, nlohmann::json({{"email", "a@example.org"}}));
  EXPECT_EQ(anfragen[1].methode, "GET");
  EXPECT_EQ(anfragen[1].anfrage, "x=1");
  EXPECT_EQ(anfragen[1].roh, "");
  EXPECT_EQ(anfragen[1].kopfwert("Content-Type"), "application/json");
  EXPECT_EQ(anfragen[1].kopfwert("Authorization"), std::nullopt);
}

class DiagnoseTest : public AnfragenTest {
 protected:
  void SetUp() override {
    AnfragenTest::SetUp();
    account::AccountState st = angemeldet("anna");
    st.diagnostic_proof = "beweis";
    account::save_state(st);
    token = st.access_token;
  }
  void zustimmung(bool ja) {
    account::haken::setze_diagnostic_consent([ja](const account::AccountState*) { return ja; });
  }
  const Json koerper{{"tempo", {{"a", 1}}}, {"client_info", "x"}, {"absturz", 1}, {"diagnostic_history", 2},
                     {"bleibt", true}};
  std::string token;
};

TEST_F(DiagnoseTest, DiagnosticKeysGoOnlyWithConsentForTheStoredSession) {
  const struct {
    const char* fall;
    bool zustimmung;
    std::string token;
    std::string path;
    Json body;
    bool erlaubt;
  } faelle[] = {
      {"no gate answer", false, token, "/irgendwo", koerper, false},
      {"consent, own session", true, token, "/irgendwo", koerper, true},
      {"consent, another account's token", true, server.token({{"sub", "u-bert"}, {"exp", wand.load() + 60}}),
       "/irgendwo", koerper, false},
      {"consent, no token", true, "", "/irgendwo", koerper, false},
      {"refresh carrying the stored refresh token", true, "", "/refresh",
       [&] { Json b = koerper; b["refresh"] = "r-anna"; return b; }(), true},
      {"refresh carrying another refresh token", true, "", "/refresh",
       [&] { Json b = koerper; b["refresh"] = "r-x"; return b; }(), false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    zustimmung(f.zustimmung);
    const Json vorher = f.body;
    account::_req("POST", f.path, f.body, f.token);
    const auto a = fake.anfragen().back();
    EXPECT_EQ(f.body, vorher);  // the caller's map is never changed
    for (const char* k : {"tempo", "client_info", "absturz", "diagnostic_history"}) {
      EXPECT_EQ(a.body.contains(k), f.erlaubt) << k;
    }
    EXPECT_TRUE(a.body.contains("bleibt"));
    EXPECT_EQ(a.kopfwert("X-Diagnostic-Proof"), f.erlaubt ? std::optional<std::string>("beweis") : std::nullopt);
  }
}

TEST_F(DiagnoseTest, DiagnosticPathsAreRefusedLocallyWithoutConsent) {
  for (const std::string path : {"/diagnostic/upload", "/telemetrie", "/telemetrie?x=1", "/diagnostic/a?b"}) {
    SCOPED_TRACE(path);
    const std::size_t vorher = fake.anfragen().size();
    const account::ResultPair r = account::_req("POST", path, nullptr, token);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, Json({{"error", "diagnostic_consent_required"}}));
    EXPECT_EQ(fake.anfragen().size(), vorher);
  }
  // The consent itself is never refused here.
  EXPECT_EQ(account::_req("POST", "/diagnostic/consent", Json::object(), token).status, 404);
  zustimmung(true);
  EXPECT_EQ(account::_req("POST", "/diagnostic/upload", nullptr, token).status, 404);
}

TEST_F(AnfragenTest, NothingIsSentUnderTheStateLock) {
  {
    const std::lock_guard lock(account::intern::state_lock());
    EXPECT_THROW(account::_req("GET", "/me"), account::LockReihenfolge);
  }
  EXPECT_TRUE(fake.anfragen().empty());
}

TEST_F(AnfragenTest, SameRequestComparesIdentityAndGeneration) {
  const account::AccountState st = angemeldet("anna");
  const auto id = account::session_identity(st);
  const std::uint64_t gen = account::_state_generation.load();
  EXPECT_TRUE(account::_same_request(st, id));
  EXPECT_TRUE(account::_same_request(st, id, gen));
  EXPECT_FALSE(account::_same_request(angemeldet("bert"), id));
  account::_state_generation += 2;  // a sign-out and a sign-in of the same account
  EXPECT_TRUE(account::_same_request(st, id));
  EXPECT_FALSE(account::_same_request(st, id, gen));
}

TEST_F(AnfragenTest, RetryAfterValues) {
  wand = 1445412480.0;  // Wed, 21 Oct 2015 07:28:00 GMT
  const struct {
    Json wert;
    std::optional<double> s;
  } faelle[] = {
      {12, 12.0},
      {0.25, 1.0},
      {" 12.5 ", 12.5},
      {"1e2", 100.0},
      {-1, std::nullopt},
      {"-1", std::nullopt},
      {"0x10", std::nullopt},
      {"nan", std::nullopt},
      {INFINITY, std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {"Wed, 21 Oct 2015 07:29:40 GMT", 100.0},
      {"Wednesday, 21-Oct-15 07:29:40 GMT", 100.0},
      {"21 Oct 2015 08:29:40 +0100", 100.0},
      {"Wed, 21 Oct 2015 07:29:40", std::nullopt},
      {"Wed, 21 Oct 2015 07:29:40 -0000", std::nullopt},
      {"Wed Oct 21 07:29:40 2015", std::nullopt},
      {"Wed, 21 Oct 2015 07:00:00 GMT", 1.0},
      {"Wed, 31 Feb 2015 07:29:40 GMT", std::nullopt},
      {"bald", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.wert.dump());
    const auto s = account::_retry_after_seconds(f.wert);
    ASSERT_EQ(s.has_value(), f.s.has_value());
    if (s) {
      EXPECT_NEAR(*s, *f.s, 1e-9);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

TEST_F(AnfragenTest, FakeServerRotatesAsTheClientProposes) {
  fake.sitzung("r-1", "u-anna", "s-1", "anna@example.org");
  std::string gesehen;
  fake.bei_anfrage([&](const FakeKontoServer::Anfrage& a) { gesehen = a.pfad; });
  const account::ResultPair r = account::_req("POST", "/refresh", {{"refresh", "r-1"}, {"next_refresh", "r-2"}});
  EXPECT_EQ(gesehen, "/refresh");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["refresh"], "r-2");
  EXPECT_EQ(r.body["email"], "anna@example.org");
  const Json p = account::verify_access(r.body["access"].get<std::string>());
  ASSERT_TRUE(p.is_object());
  EXPECT_EQ(p["sub"], "u-anna");
  EXPECT_EQ(fake.aktuelles_refresh("s-1"), "r-2");
  // The replaced token is refused with a reason code.
  const account::ResultPair alt = account::_req("POST", "/refresh", {{"refresh", "r-1"}, {"next_refresh", "r-3"}});
  EXPECT_EQ(alt.status, 401);
  EXPECT_EQ(alt.body["code"], "session_invalid");
  // Tokens of a special purpose or past their expiry sign as well, and only
  // the purpose-free, unexpired one works as access.
  EXPECT_TRUE(account::verify_access(fake.ring().zugang("u", "s", wand + 60, {{"purpose", "2fa"}})).is_null());
  EXPECT_TRUE(account::verify_access(fake.ring().zugang("u", "s", wand - 60)).is_null());
  EXPECT_FALSE(account::_verify_access_sig(fake.ring().zugang("u", "s", wand - 60)).is_null());
}

}  // namespace
}  // namespace quorvel::testing
