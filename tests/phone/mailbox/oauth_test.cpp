#include "phone/mailbox/oauth.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <thread>

#include "data_folders.h"
#include "phone/handy/krypto.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/zugang.h"
#include "loopback_lauscher.h"

namespace quorvel::handy::briefkasten::oauth {
namespace {

using Json = nlohmann::json;

// The provider's token endpoint on the loopback: answers from a script and
// keeps each form it got.
class FakeProvider {
 public:
  FakeProvider() {
    srv_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      formen_.push_back(req.params.empty() ? parse(req.body) : req.params);
      auto [status, body] = skript_.empty() ? std::pair{500, std::string("{}")} : skript_.front();
      if (!skript_.empty()) skript_.pop_front();
      res.status = status;
      res.set_content(body, "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeProvider() {
    srv_.stop();
    faden_.join();
  }
  OAuthKonfig konfig() const {
    return OAuthKonfig{"test", "https://auth.example/authorize", "http://127.0.0.1:" + std::to_string(port_) + "/token",
                       "files offline", "client-1"};
  }
  void dann(int status, const Json& body) { dann(status, body.dump()); }
  void dann(int status, std::string body) {
    std::lock_guard l(m_);
    skript_.emplace_back(status, std::move(body));
  }
  std::vector<httplib::Params> formen() {
    std::lock_guard l(m_);
    return formen_;
  }

 private:
  static httplib::Params parse(const std::string& body) {
    httplib::Params p;
    httplib::detail::parse_query_text(body, p);
    return p;
  }
  httplib::Server srv_;
  int port_ = 0;
  std::thread faden_;
  std::mutex m_;
  std::deque<std::pair<int, std::string>> skript_;
  std::vector<httplib::Params> formen_;
};

std::string wert(const httplib::Params& p, const std::string& name) {
  const auto it = p.find(name);
  return it == p.end() ? "<fehlt>" : it->second;
}

// The query of an address, split into its parameters in order.
std::vector<std::pair<std::string, std::string>> abfrage(const std::string& url) {
  httplib::Params p;
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), p);
  std::vector<std::pair<std::string, std::string>> aus;
  const std::string q = url.substr(url.find('?') + 1);
  for (std::size_t a = 0; a < q.size();) {
    auto e = q.find('&', a);
    if (e == std::string::npos) e = q.size();
    const std::string teil = q.substr(a, e - a);
    const std::string name = teil.substr(0, teil.find('='));
    aus.emplace_back(name, p.find(name)->second);
    a = e + 1;
  }
  return aus;
}

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Plays the browser: follows the authorization page straight to the
// redirect with what `antwort` makes of the request's parameters.
struct Browser {
  std::function<std::string(const std::map<std::string, std::string>&)> antwort;
  std::string seite{};
  int zweiter_status = 0;
  std::string url{};
  void operator()(const std::string& u) {
    url = u;
    std::map<std::string, std::string> p;
    for (auto& [k, v] : abfrage(u)) p[k] = v;
    const std::string umleitung = p["redirect_uri"];
    const auto host_ende = umleitung.find('/', 7);
    httplib::Client c(umleitung.substr(0, host_ende));
    if (auto r = c.Get("/result")) {
      EXPECT_EQ(Json::parse(r->body)["status"], "pending");
    }
    auto r = c.Get("/callback?" + antwort(p));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
    seite = r->body;
    zweiter_status = c.Get("/callback?code=x")->status;
  }
};

class OAuth : public ::testing::Test {
 protected:
  void TearDown() override { alle_schliessen(); }
  FakeProvider provider;
};

TEST_F(OAuth, ASignInExchangesTheCodeWithItsVerifier) {
  auto konf = provider.konfig();
  konf.auth_url += "?tenant=x";
  konf.zusatz_auth = {{"access_type", "offline"}, {"scope", "andere"}};
  provider.dann(200, Json{{"access_token", "AT"}, {"refresh_token", "RT"}, {"expires_in", 120}});
  Browser browser{[](const std::map<std::string, std::string>& p) {
    return "code=CODE&state=" + p.at("state");
  }};
  std::vector<std::string> reihenfolge;
  AnmeldeOptionen o;
  o.on_url = [&](const std::string&) { reihenfolge.push_back("url"); };
  o.open_browser = [&](const std::string& u) {
    reihenfolge.push_back("browser");
    browser(u);
  };
  const double vorher = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto satz = anmelden(konf, o);
  EXPECT_EQ(satz.access_token, "AT");
  EXPECT_EQ(satz.refresh_token, "RT");
  EXPECT_GE(satz.ablauf, vorher + 60);
  EXPECT_LT(satz.ablauf, vorher + 600);
  EXPECT_EQ(reihenfolge, (std::vector<std::string>{"url", "browser"}));
  EXPECT_EQ(browser.zweiter_status, 404);
  EXPECT_FALSE(browser.seite.empty());

  ASSERT_EQ(browser.url.rfind("https://auth.example/authorize?tenant=x&client_id=", 0), 0u) << browser.url;
  const auto p = abfrage(browser.url);
  std::vector<std::string> namen;
  for (const auto& [k, v] : p) namen.push_back(k);
  EXPECT_EQ(namen, (std::vector<std::string>{"tenant", "client_id", "redirect_uri", "response_type", "scope",
                                             "code_challenge", "code_challenge_method", "state", "access_type"}));
  EXPECT_EQ(p[4].second, "andere");
  const std::string umleitung = p[2].second;
  EXPECT_EQ(umleitung.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(umleitung.substr(umleitung.size() - 9), "/callback");

  // The provider checks the pair: the verifier's digest is the challenge.
  const auto formen = provider.formen();
  ASSERT_EQ(formen.size(), 1u);
  EXPECT_EQ(wert(formen[0], "grant_type"), "authorization_code");
  EXPECT_EQ(wert(formen[0], "code"), "CODE");
  EXPECT_EQ(wert(formen[0], "redirect_uri"), umleitung);
  EXPECT_EQ(wert(formen[0], "client_id"), "client-1");
  EXPECT_EQ(wert(formen[0], "client_secret"), "<fehlt>");
  EXPECT_EQ(schluessel::b64u(krypto::sha256(wert(formen[0], "code_verifier"))), p[5].second);
  EXPECT_EQ(wert(formen[0], "code_verifier").size(), 86u);

  // The server still answers the result page, now with the outcome.
  const auto host_ende = umleitung.find('/', 7);
  httplib::Client c(umleitung.substr(0, host_ende));
  EXPECT_EQ(Json::parse(c.Get("/result")->body)["status"], "success");
  const auto font = c.Get("/font/unbekannt.ttf");
  EXPECT_EQ(font->status, 404);
  EXPECT_EQ(font->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(c.Get("/anders")->status, 404);
}

TEST_F(OAuth, ARedirectWithAnErrorNoCodeOrAForeignStateFails) {
  const std::vector<std::function<std::string(const std::map<std::string, std::string>&)>> antworten = {
      [](const auto& p) { return "error=access_denied&code=C&state=" + p.at("state"); },
      [](const auto& p) { return "state=" + p.at("state"); },
      [](const auto&) { return std::string("code=C&state=fremd"); },
  };
  for (const auto& a : antworten) {
    Browser browser{a};
    AnmeldeOptionen o;
    o.open_browser = [&](const std::string& u) { browser(u); };
    EXPECT_EQ(fehler_von([&] { anmelden(provider.konfig(), o); }), "Anmeldung abgebrochen");
    const auto p = abfrage(browser.url);
    const std::string umleitung = p[1].second;
    httplib::Client c(umleitung.substr(0, umleitung.find('/', 7)));
    EXPECT_EQ(Json::parse(c.Get("/result")->body)["status"], "error");
  }
  EXPECT_TRUE(provider.formen().empty());
  // A code the provider refuses; then one without a refresh token.
  for (const auto& [status, body, fehler] : std::vector<std::tuple<int, Json, std::string>>{
           {400, Json{{"error", "invalid_grant"}}, "Token-Tausch fehlgeschlagen (400 invalid_grant)"},
           {200, Json{{"access_token", "A"}}, "Kein Refresh-Token erhalten"}}) {
    provider.dann(status, body);
    Browser browser{[](const auto& p) { return "code=C&state=" + p.at("state"); }};
    AnmeldeOptionen o;
    o.open_browser = [&](const std::string& u) { browser(u); };
    EXPECT_EQ(fehler_von([&] { anmelden(provider.konfig(), o); }), fehler);
  }
}

TEST_F(OAuth, ABusyPortFailsBeforeTheBrowserAndACancelFreesTheFixedPort) {
  const testing::LoopbackLauscher lauscher = testing::loopback_lauschen();
  ASSERT_GE(lauscher.fd, 0);
  const int s = lauscher.fd;
  auto konf = provider.konfig();
  konf.port = lauscher.port;
  bool geoeffnet = false;
  AnmeldeOptionen o;
  o.open_browser = [&](const std::string&) { geoeffnet = true; };
  EXPECT_EQ(fehler_von([&] { anmelden(konf, o); }), "Anmelde-Port belegt");
  EXPECT_FALSE(geoeffnet);
  ::close(s);

  core::CancelEvent abbruch;
  o.abbruch = &abbruch;
  o.open_browser = [&](const std::string&) { abbruch.set(); };
  EXPECT_THROW(anmelden(konf, o), AnmeldungAbbruch);
  // The same fixed port binds again at once.
  EXPECT_THROW(anmelden(konf, o), AnmeldungAbbruch);
  o.abbruch = nullptr;
  o.timeout = 0;
  o.open_browser = [](const std::string&) {};
  EXPECT_THROW(anmelden(konf, o), AnmeldungZeit);
  o.on_url = [](const std::string&) { throw std::runtime_error("kein Browser"); };
  EXPECT_EQ(fehler_von([&] { anmelden(konf, o); }), "kein Browser");
}

TEST_F(OAuth, RenewalsTellARefusedRefreshTokenFromOtherFailures) {
  const struct {
    int status;
    std::string body;
    std::string fehler;  // "abgelaufen" for AnmeldungAbgelaufen
  } faelle[] = {
      {400, R"({"error":"invalid_grant"})", "abgelaufen"},
      {401, R"({"error":"invalid_token"})", "abgelaufen"},
      {400, R"({"error":"invalid_token"})", "abgelaufen"},
      {500, R"({"error":"invalid_grant"})", "abgelaufen"},
      {403, R"({"error":"invalid_token"})", "Token-Tausch fehlgeschlagen (403 invalid_token)"},
      {200, R"({"token_type":"bearer"})", "Token-Tausch fehlgeschlagen (200 )"},
      {502, "<html>Bad Gateway</html>", "Token-Tausch fehlgeschlagen (502 )"},
      {200, R"({"access_token":"A","expires_in":"viel"})", "Token-Tausch: unbrauchbare Laufzeit"},
      {200, R"({"access_token":"A","expires_in":"inf"})", "Token-Tausch: unbrauchbare Laufzeit"},
      {200, R"({"access_token":"A","expires_in":1e999})", "Token-Tausch fehlgeschlagen (200 )"},
  };
  for (const auto& f : faelle) {
    provider.dann(f.status, f.body);
    std::string ergebnis;
    try {
      aktualisiere(provider.konfig(), "RT");
    } catch (const AnmeldungAbgelaufen& e) {
      ergebnis = "abgelaufen";
      EXPECT_STREQ(e.what(), "Refresh-Token abgelehnt");
    } catch (const BriefkastenFehler& e) {
      ergebnis = e.what();
    }
    EXPECT_EQ(ergebnis, f.fehler) << f.status << " " << f.body;
  }
  const auto uhr = [] { return 1000.0; };
  for (const auto& [laufzeit, ablauf] : std::vector<std::pair<Json, double>>{
           {nullptr, 4540.0}, {0, 4540.0}, {"", 4540.0}, {"120.5", 1060.5}, {30, 970.0}}) {
    Json body{{"access_token", "A"}};
    if (!laufzeit.is_null()) body["expires_in"] = laufzeit;
    provider.dann(200, body);
    const auto satz = aktualisiere(provider.konfig(), "RT", uhr);
    EXPECT_EQ(satz.ablauf, ablauf) << laufzeit.dump();
    EXPECT_EQ(satz.refresh_token, "RT");
  }
  auto konf = provider.konfig();
  konf.client_secret = "GEHEIM";
  provider.dann(200, Json{{"access_token", "A"}});
  aktualisiere(konf, "R T");
  const auto f = provider.formen().back();
  EXPECT_EQ(wert(f, "refresh_token"), "R T");
  EXPECT_EQ(wert(f, "client_secret"), "GEHEIM");
}

class Halter : public testing::DataFolderTest {
 protected:
  void TearDown() override { DataFolderTest::TearDown(); }
  FakeProvider provider;
};

TEST_F(Halter, OneRenewalServesTwoThreadsAndARotatedTokenReachesTheStore) {
  briefkasten::Zugang zugang(work());
  zugang.speichere("onedrive", {{"refresh_token", "RT1"}});
  double jetzt = 1000;
  std::vector<std::string> gemeldet;
  TokenHalter h(provider.konfig(), "RT1",
                [&](const std::string& neu) {
                  gemeldet.push_back(neu);
                  zugang.aktualisiere_geheim({{"refresh_token", neu}});
                },
                [&] { return jetzt; });
  provider.dann(200, Json{{"access_token", "A1"}, {"refresh_token", "RT2"}, {"expires_in", 3600}});
  std::string a, b;
  std::thread t1([&] { a = h.token(); });
  std::thread t2([&] { b = h.token(); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, "A1");
  EXPECT_EQ(b, "A1");
  EXPECT_EQ(provider.formen().size(), 1u);
  EXPECT_EQ(gemeldet, std::vector<std::string>{"RT2"});
  EXPECT_EQ(zugang.geheim()->at("refresh_token"), "RT2");
  EXPECT_EQ(h.refresh_token(), "RT2");
  // Until 60 s before the stated expiry the same token; then a new one.
  jetzt = 1000 + 3539;
  EXPECT_EQ(h.token(), "A1");
  jetzt = 1000 + 3540;
  provider.dann(200, Json{{"access_token", "A2"}, {"refresh_token", "RT2"}});
  EXPECT_EQ(h.token(), "A2");
  EXPECT_EQ(gemeldet.size(), 1u);
  // A failed renewal leaves the holder as it was.
  provider.dann(400, Json{{"error", "invalid_grant"}});
  EXPECT_THROW(h.token(true), AnmeldungAbgelaufen);
  jetzt = 1000 + 3541;
  EXPECT_EQ(h.refresh_token(), "RT2");
  provider.dann(200, Json{{"access_token", "A3"}});
  EXPECT_EQ(h.token(true), "A3");
  EXPECT_EQ(wert(provider.formen().back(), "refresh_token"), "RT2");
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::oauth
