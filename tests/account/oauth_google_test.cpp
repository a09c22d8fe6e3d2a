#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "account/anfragen.h"
#include "account/oauth_google.h"
#include "core/file_ops.h"
#include "fake_server/konto_server.h"
#include "konto_fixture.h"
#include "platform/clock.h"
#include "ci_pflicht.h"

namespace quorvel::oauth_google {
namespace {

using nlohmann::json;
using Server = quorvel::testing::FakeKontoServer;

// The query parameters of an address, in order.
std::vector<std::pair<std::string, std::string>> parameter(const std::string& url) {
  std::vector<std::pair<std::string, std::string>> aus;
  const auto frage = url.find('?');
  std::string rest = url.substr(frage + 1);
  std::size_t a = 0;
  while (a <= rest.size()) {
    auto e = rest.find('&', a);
    if (e == std::string::npos) e = rest.size();
    const std::string teil = rest.substr(a, e - a);
    const auto gl = teil.find('=');
    aus.emplace_back(teil.substr(0, gl), teil.substr(gl + 1));
    a = e + 1;
  }
  return aus;
}

std::string wert(const std::string& url, const std::string& name) {
  for (const auto& [n, w] : parameter(url)) {
    if (n == name) return httplib::detail::decode_url(w, true);
  }
  return {};
}

class GoogleTest : public quorvel::testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    account::setze_basis(server_.basis());
    signatur_ring::setze_schluessel({server.public_b64(), server_.ring().public_b64()});
    _setze_einrichtung("client-1.apps", "https://accounts.example/o/oauth2/v2/auth");
  }
  void TearDown() override {
    _beenden();
    _setze_einrichtung({}, {});
    account::setze_basis({});
    KontoTest::TearDown();
  }

  // A browser that comes back at once with `query` (the state of the
  // address in place of "STATE"), then reads the page's status.
  Optionen browser(std::string query = "code=c-1&state=STATE") {
    Optionen o;
    o.open_browser = [this, query](const std::string& url) mutable {
      adresse = url;
      const std::string redirect = wert(url, "redirect_uri");
      const std::string basis = redirect.substr(0, redirect.find("/callback"));
      query = std::regex_replace(query, std::regex("STATE"), wert(url, "state"));
      client = std::make_unique<httplib::Client>(basis);
      auto r = client->Get("/callback?" + query);
      seite = r ? r->status : 0;
      if (r) seitenkopf = r->headers;
      auto s = client->Get("/result");
      vorher = s ? json::parse(s->body)["status"] : json();
    };
    return o;
  }
  std::string ende() {
    auto s = client->Get("/result");
    return s ? json::parse(s->body)["status"].get<std::string>() : std::string();
  }
  std::vector<Server::Anfrage> an(const std::string& pfad) const {
    auto alle = server_.anfragen();
    std::erase_if(alle, [&](const auto& a) { return a.pfad != pfad; });
    return alle;
  }
  std::string tokens(const std::string& name) const {
    return json{{"access", server_.ring().zugang("u-" + name, "s-" + name, quorvel::testing::jetzt_s() + 900)},
                {"refresh", "r-" + name},
                {"sid", "s-" + name},
                {"email", name + "@example.org"}}
        .dump();
  }

  Server server_;
  std::string adresse;
  std::unique_ptr<httplib::Client> client;
  int seite = 0;
  httplib::Headers seitenkopf;
  json vorher;
};

TEST_F(GoogleTest, WithoutAClientIdNothingStarts) {
  _setze_einrichtung({}, {});
  bool geoeffnet = false;
  Optionen o;
  o.open_browser = [&](const std::string&) { geoeffnet = true; };
  const auto st = login_google(o);
  EXPECT_EQ(st.status, "error");
  EXPECT_EQ(st.message, "Google-Anmeldung ist noch nicht eingerichtet.");
  EXPECT_FALSE(geoeffnet);
}

TEST_F(GoogleTest, TheAddressThePageAndTheExchange) {
  server_.skript("/oauth/google/exchange", {Server::text(200, tokens("g"), "application/json")});
  std::string gezeigt;
  Optionen o = browser();
  o.on_url = [&](const std::string& url) { gezeigt = url; };
  const auto st = login_google(o);
  EXPECT_EQ(st.status, "active") << st.message;
  EXPECT_EQ(gezeigt, adresse);

  std::vector<std::string> namen;
  for (const auto& [n, w] : parameter(adresse)) namen.push_back(n);
  EXPECT_EQ(namen, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                             "code_challenge_method", "state", "access_type", "prompt"}));
  EXPECT_TRUE(adresse.starts_with("https://accounts.example/o/oauth2/v2/auth?client_id=client-1.apps&"));
  EXPECT_NE(adresse.find("&scope=openid+email&"), std::string::npos);
  EXPECT_TRUE(std::regex_match(wert(adresse, "redirect_uri"), std::regex(R"(http://127\.0\.0\.1:\d+/callback)")));
  EXPECT_EQ(wert(adresse, "state").size(), 32u);
  EXPECT_EQ(wert(adresse, "code_challenge").size(), 43u);

  EXPECT_EQ(seite, 200);
  EXPECT_EQ(vorher, "pending");
  EXPECT_EQ(ende(), "success");
  const auto kopf = [&](const std::string& n) { return seitenkopf.find(n) != seitenkopf.end() ? seitenkopf.find(n)->second : ""; };
  EXPECT_NE(kopf("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(kopf("X-Frame-Options"), "DENY");
  EXPECT_EQ(kopf("Cache-Control"), "no-store");

  // The verifier goes to the account server, which knows the challenge's.
  const auto ex = an("/oauth/google/exchange");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].body["code"], "c-1");
  EXPECT_EQ(ex[0].body["redirect_uri"], wert(adresse, "redirect_uri"));
  EXPECT_EQ(ex[0].body["code_verifier"].get<std::string>().size(), 86u);
  EXPECT_FALSE(ex[0].body.contains("replace"));
  for (const char* k : {"fingerprint", "device_name"}) EXPECT_TRUE(ex[0].body[k].is_string()) << k;

  // Later requests: a second callback, another path, another method.
  EXPECT_EQ(client->Get("/callback?code=c-2&state=x")->status, 404);
  EXPECT_EQ(client->Get("/favicon.ico")->status, 404);
  EXPECT_EQ(client->Post("/callback", "", "text/plain")->status, 501);
}

TEST_F(GoogleTest, AnswerTable) {
  struct Fall {
    const char* was;
    Server::Skript antwort;
    std::string status;
    std::string message;
    std::string seite;
  };
  const std::vector<Fall> faelle = {
      {"two factors", Server::json(200, {{"needs_2fa", true}, {"pending", "p-1"}}), "need_2fa", "p-1", "continue"},
      {"device limit", Server::json(409, {{"error", "device_limit"}, {"continuation", "k-1"}, {"devices", {{{"id", "s-9"}}}}}),
       "device_limit", "k-1", "continue"},
      {"another conflict", Server::json(409, {{"error", "conflict"}}), "error", "Google-Anmeldung fehlgeschlagen.", "error"},
      {"a known slug", Server::json(400, {{"code", "google_email_unverified"}, {"error", "Email not verified"}}), "error",
       "Dieses Google-Konto hat keine bestätigte E-Mail-Adresse.", "error"},
      {"an English sentence only", Server::json(400, {{"error", "Something went wrong"}}), "error",
       "Google-Anmeldung fehlgeschlagen.", "error"},
      {"an older server's slug", Server::json(400, {{"error", "bad_redirect_uri"}}), "error",
       "Google-Anmeldung fehlgeschlagen.", "error"},
      {"an unknown slug", Server::json(400, {{"code", "frisch_erfunden"}}), "error", "Google-Anmeldung fehlgeschlagen.",
       "error"},
  };
  for (const Fall& f : faelle) {
    server_.skript("/oauth/google/exchange", {f.antwort});
    Optionen o = browser();
    o.replace = "s-alt";
    const auto st = login_google(o);
    EXPECT_EQ(st.status, f.status) << f.was;
    EXPECT_EQ(st.message, f.message) << f.was;
    EXPECT_EQ(ende(), f.seite) << f.was;
    EXPECT_EQ(an("/oauth/google/exchange").back().body["replace"], "s-alt") << f.was;
    if (f.status == "device_limit") {
      EXPECT_EQ(st.devices, (json{{{"id", "s-9"}}})) << f.was;
    }
  }
}

TEST_F(GoogleTest, ACallbackThatIsNotOursEndsWithoutTheServer) {
  for (const char* query : {"error=access_denied&state=STATE", "code=&state=STATE", "code=c-1&state=STATEx",
                            "code=c-1"}) {
    const auto st = login_google(browser(query));
    EXPECT_EQ(st.message, "Anmeldung abgebrochen.") << query;
    EXPECT_EQ(ende(), "error") << query;
  }
  // Two codes: the first one counts.
  server_.skript("/oauth/google/exchange", {Server::json(400, json::object())});
  login_google(browser("code=erst&code=zweit&state=STATE"));
  ASSERT_EQ(an("/oauth/google/exchange").size(), 1u);
  EXPECT_EQ(an("/oauth/google/exchange")[0].body["code"], "erst");
}

TEST_F(GoogleTest, CancelAndTimeOutRunOnTheClock) {
  // The waits move the virtual clock themselves: a cancel one minute in.
  auto uhr = std::make_shared<platform::VirtualClock>();
  Optionen o;
  o.uhr = uhr;
  o.cancel = std::make_shared<std::atomic<bool>>(false);
  double abgebrochen_um = 0;
  o.open_browser = [&](const std::string&) {
    uhr->schedule_after(std::chrono::seconds(60), [&] {
      abgebrochen_um = uhr->seconds();
      *o.cancel = true;
    });
  };
  const double anfang = uhr->seconds();
  EXPECT_EQ(login_google(o).message, "Anmeldung abgebrochen.");
  EXPECT_GE(abgebrochen_um - anfang, 60.0);
  EXPECT_LE(uhr->seconds() - abgebrochen_um, CANCEL_POLL_SECONDS);

  // Nobody comes back: the time limit, 180 s unless given.
  Optionen still;
  still.uhr = uhr;
  still.open_browser = [](const std::string&) {};
  const double vorher = uhr->seconds();
  EXPECT_EQ(login_google(still).message, "Zeitüberschreitung. Bitte erneut versuchen.");
  EXPECT_NEAR(uhr->seconds() - vorher, 180.0, CANCEL_POLL_SECONDS);

  Optionen sofort = still;
  sofort.timeout = 0;
  bool geoeffnet = false;
  sofort.open_browser = [&](const std::string&) { geoeffnet = true; };
  EXPECT_EQ(login_google(sofort).message, "Zeitüberschreitung. Bitte erneut versuchen.");
  EXPECT_TRUE(geoeffnet);
  EXPECT_TRUE(an("/oauth/google/exchange").empty());
}

// The program quits while the browser has not come back: the sign-in ends
// at once as cancelled instead of waiting out its time limit.
TEST_F(GoogleTest, AQuitWhileWaitingForTheBrowserEndsTheSignIn) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  Optionen o;
  o.uhr = uhr;
  o.open_browser = [&](const std::string&) { _beenden(); };
  const double anfang = uhr->seconds();
  EXPECT_EQ(login_google(o).message, "Anmeldung abgebrochen.");
  EXPECT_LE(uhr->seconds() - anfang, CANCEL_POLL_SECONDS);
  EXPECT_TRUE(an("/oauth/google/exchange").empty());
}

// A request the sign-in server is still answering holds it open; the quit
// waits for it only as long as its bound, then goes on.
TEST_F(GoogleTest, AQuitWaitsForAServerStillAnsweringOnlyUpToItsBound) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  std::mutex m;
  std::condition_variable cv;
  bool drin = false;
  bool frei = false;
  file_ops::set_fault_injector([&](file_ops::Op op, const std::filesystem::path& p) -> std::error_code {
    if (op == file_ops::Op::Read && p.filename() == "Geist-Regular.ttf") {
      std::unique_lock lock(m);
      drin = true;
      cv.notify_all();
      cv.wait(lock, [&] { return frei; });
    }
    return {};
  });
  std::thread abrufer;
  double dauer = -1;
  Optionen o;
  o.uhr = uhr;
  o.open_browser = [&](const std::string& url) {
    const std::string redirect = wert(url, "redirect_uri");
    abrufer = std::thread([basis = redirect.substr(0, redirect.find("/callback"))] {
      httplib::Client c(basis);
      (void)c.Get("/font/geist-regular.ttf");
    });
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return drin; });
    }
    const double anfang = uhr->seconds();
    _beenden(2.0, uhr);
    dauer = uhr->seconds() - anfang;
  };
  EXPECT_EQ(login_google(o).message, "Anmeldung abgebrochen.");
  EXPECT_GE(dauer, 2.0);
  EXPECT_LT(dauer, 2.5);
  {
    const std::lock_guard lock(m);
    frei = true;
  }
  cv.notify_all();
  abrufer.join();
  file_ops::set_fault_injector({});
  EXPECT_TRUE(an("/oauth/google/exchange").empty());
}

// An earlier sign-in's server still answering a request does not hold up
// the next sign-in.
TEST_F(GoogleTest, ANewSignInDoesNotWaitForAnEarlierServerStillAnswering) {
  std::mutex m;
  std::condition_variable cv;
  bool drin = false;
  bool frei = false;
  file_ops::set_fault_injector([&](file_ops::Op op, const std::filesystem::path& p) -> std::error_code {
    if (op == file_ops::Op::Read && p.filename() == "Geist-Regular.ttf") {
      std::unique_lock lock(m);
      drin = true;
      cv.notify_all();
      cv.wait(lock, [&] { return frei; });
    }
    return {};
  });
  std::thread abrufer;
  Optionen erst;
  erst.uhr = std::make_shared<platform::VirtualClock>();
  erst.cancel = std::make_shared<std::atomic<bool>>(false);
  erst.open_browser = [&](const std::string& url) {
    const std::string redirect = wert(url, "redirect_uri");
    abrufer = std::thread([basis = redirect.substr(0, redirect.find("/callback"))] {
      httplib::Client c(basis);
      (void)c.Get("/font/geist-regular.ttf");
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return drin; });
    *erst.cancel = true;
  };
  EXPECT_EQ(login_google(erst).message, "Anmeldung abgebrochen.");

  bool zweiter_geoeffnet = false;
  Optionen zweit;
  zweit.uhr = std::make_shared<platform::VirtualClock>();
  zweit.cancel = std::make_shared<std::atomic<bool>>(false);
  zweit.open_browser = [&](const std::string&) {
    zweiter_geoeffnet = true;
    *zweit.cancel = true;
  };
  EXPECT_EQ(login_google(zweit).message, "Anmeldung abgebrochen.");
  EXPECT_TRUE(zweiter_geoeffnet);
  {
    const std::lock_guard lock(m);
    frei = true;
  }
  cv.notify_all();
  abrufer.join();
  _beenden();
  file_ops::set_fault_injector({});
}

TEST_F(GoogleTest, ACancelDuringTheExchangeFreesTheNewSessionAndKeepsTheOldOne) {
  account::save_state(angemeldet("vorher"));
  Optionen o = browser();
  o.cancel = std::make_shared<std::atomic<bool>>(false);
  server_.bei_anfrage([&](const Server::Anfrage& a) {
    if (a.pfad == "/oauth/google/exchange") *o.cancel = true;
  });
  server_.skript("/oauth/google/exchange", {Server::text(200, tokens("neu"), "application/json")});
  server_.skript("/logout", {Server::json(500, json::object())});
  const auto st = login_google(o);
  EXPECT_EQ(st.message, "Anmeldung abgebrochen.");
  ASSERT_EQ(an("/logout").size(), 1u);
  EXPECT_EQ(an("/logout")[0].body, (json{{"refresh", "r-neu"}}));
  EXPECT_EQ(account::load_state_strict()->refresh_token, "r-vorher");
  EXPECT_EQ(ende(), "error");
}

TEST_F(GoogleTest, CompletionAfterTheDeviceChoice) {
  server_.skript("/oauth/google/complete",
                 {Server::json(400, {{"code", "frisch_erfunden"}}), Server::text(200, tokens("k"), "application/json")});
  const auto fehler = complete_after_replace("k-1", "");
  EXPECT_EQ(fehler.message, "Anmeldung fehlgeschlagen.");
  EXPECT_TRUE(an("/oauth/google/complete")[0].body.contains("replace"));
  EXPECT_EQ(an("/oauth/google/complete")[0].body["continuation"], "k-1");
  EXPECT_EQ(complete_after_replace("k-1", "s-9").status, "active");
}

TEST_F(GoogleTest, ThePkcePairIsS256) {
  const auto [verifier, challenge] = _pkce();
  EXPECT_TRUE(std::regex_match(verifier, std::regex("[A-Za-z0-9_-]{86}")));
  EXPECT_TRUE(std::regex_match(challenge, std::regex("[A-Za-z0-9_-]{43}")));
  EXPECT_NE(_pkce().first, verifier);
}

// A relay on a port of its own in front of the sign-in server: every request
// goes through unchanged, headers included, except the page's status
// questions, which wait until the test hands over the answer the sign-in
// server gave once the sign-in ended. A headless browser counts a waiting
// request as time standing still, so the page sees its ending however slow
// the machine is.
class Vorschaltung {
 public:
  explicit Vorschaltung(std::string ziel) : ziel_(std::move(ziel)) {
    srv_.new_task_queue = [] { return new httplib::ThreadPool(4); };
    srv_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        const std::lock_guard lock(m_);
        pfade_.insert(req.path);
      }
      if (req.path == "/result") {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(120), [&] { return !ende_.empty() || aus_; });
        res.set_content(ende_, "application/json; charset=utf-8");
        return;
      }
      httplib::Client c(ziel_);
      const auto r = c.Get(req.target);
      if (!r) {
        res.status = 502;
        return;
      }
      res.status = r->status;
      for (const auto& [k, v] : r->headers) {
        if (k != "Content-Length" && k != "Content-Type" && k != "Transfer-Encoding") res.set_header(k, v);
      }
      res.set_content(r->body, r->get_header_value("Content-Type"));
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~Vorschaltung() {
    {
      const std::lock_guard lock(m_);
      aus_ = true;
    }
    cv_.notify_all();
    srv_.stop();
    faden_.join();
  }
  int port() const { return port_; }
  void ende(std::string body) {
    {
      const std::lock_guard lock(m_);
      ende_ = std::move(body);
    }
    cv_.notify_all();
  }
  std::set<std::string> pfade() {
    const std::lock_guard lock(m_);
    return pfade_;
  }

 private:
  std::string ziel_;
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::string ende_;
  bool aus_ = false;
  std::set<std::string> pfade_;
};

std::string chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (std::filesystem::exists(p)) return p;
  }
  return {};
}

// Headless Chromium loads `url` with scripts and fonts and writes the page
// as it stands once its time ran out into `dom`; the child's pid.
pid_t browser_starten(const std::string& programm, const std::string& url, const std::filesystem::path& ordner,
                      const std::filesystem::path& dom) {
  std::vector<std::string> args{programm,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-extensions",
                                // a container's /dev/shm may be too small for it
                                "--disable-dev-shm-usage",
                                "--user-data-dir=" + ordner.string(),
                                "--virtual-time-budget=3000",
                                "--dump-dom",
                                url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, dom.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&aktionen, 2, (ordner.string() + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  if (::posix_spawn(&pid, programm.c_str(), &aktionen, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&aktionen);
  return pid;
}

// The page in a real browser, under the content policy the sign-in server
// sends: its script runs, it asks "/result" and shows the ending.
TEST_F(GoogleTest, ABrowserShowsEachEndingOfThePage) {
  const std::string programm = chromium();
  if (programm.empty()) QUORVEL_SKIP_OR_FAIL_IN_CI("chromium is not installed");
  struct Fall {
    const char* was;
    Server::Skript antwort;
    std::string status;
    std::string seite;
  };
  const std::vector<Fall> faelle = {
      {"signed in", Server::text(200, tokens("g"), "application/json"), "active", "success"},
      {"one more step in the program", Server::json(200, {{"needs_2fa", true}, {"pending", "p-1"}}), "need_2fa",
       "continue"},
      {"refused", Server::json(400, {{"code", "google_email_unverified"}}), "error", "error"},
  };
  int nr = 0;
  for (const Fall& f : faelle) {
    server_.skript("/oauth/google/exchange", {f.antwort});
    const auto ordner = work() / ("browser-" + std::to_string(++nr));
    const auto dom = work() / ("seite-" + std::to_string(nr) + ".html");
    std::unique_ptr<Vorschaltung> relais;
    std::string basis;
    pid_t kind = -1;
    Optionen o;
    o.open_browser = [&](const std::string& url) {
      const std::string redirect = wert(url, "redirect_uri");
      basis = redirect.substr(0, redirect.find("/callback"));
      relais = std::make_unique<Vorschaltung>(basis);
      const std::string ziel = "http://127.0.0.1:" + std::to_string(relais->port()) + "/callback?code=c-1&state=" +
                               httplib::detail::encode_query_param(wert(url, "state"));
      kind = browser_starten(programm, ziel, ordner, dom);
    };
    const auto st = login_google(o);
    ASSERT_GT(kind, 0) << f.was;
    EXPECT_EQ(st.status, f.status) << f.was << ": " << st.message;
    // The answer the page's next question gets from the sign-in server.
    httplib::Client c(basis);
    const auto r = c.Get("/result");
    ASSERT_TRUE(r) << f.was;
    relais->ende(r->body);
    int wie = 0;
    ASSERT_EQ(::waitpid(kind, &wie, 0), kind) << f.was;
    EXPECT_TRUE(WIFEXITED(wie) && WEXITSTATUS(wie) == 0) << f.was;
    std::ifstream ein(dom);
    std::stringstream seite;
    seite << ein.rdbuf();
    EXPECT_NE(seite.str().find("<body data-state=\"" + f.seite + "\""), std::string::npos) << f.was << "\n"
                                                                                          << seite.str().substr(0, 400);
    const auto pfade = relais->pfade();
    EXPECT_TRUE(pfade.contains("/result")) << f.was;
    if (std::filesystem::exists(paths::app_root() / "assets" / "fonts" / "Geist-SemiBold.ttf")) {
      EXPECT_TRUE(pfade.contains("/font/geist-semibold.ttf")) << f.was;
    }
    relais.reset();
  }
}

}  // namespace
}  // namespace quorvel::oauth_google
