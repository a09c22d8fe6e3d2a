#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>

#include "phone/mailbox/nextcloud.h"
#include "roh_server.h"

namespace quorvel::handy::briefkasten::nextcloud {
namespace {

using Json = nlohmann::ordered_json;
using testing::RohServer;

// Plays the Nextcloud server: the start answer names addresses on this
// server unless a test says otherwise; polls are answered from a script.
class FakeLogin {
 public:
  FakeLogin()
      : server_([this](const std::string& a, const RohServer::Sender& s) {
          std::string antwort;
          {
            std::lock_guard l(m_);
            const std::string zeile = a.substr(0, a.find("\r\n"));
            if (zeile.find("/login/v2 ") != std::string::npos) {
              antwort = start_ ? *start_
                               : RohServer::antwort(200, Json{{"login", basis() + "/login/v2/flow/abc"},
                                                              {"poll", {{"token", "a b/c"}, {"endpoint", basis() + "/login/v2/poll"}}}}
                                                             .dump());
            } else {
              polls_.push_back(a.substr(a.find("\r\n\r\n") + 4));
              if (haengen) {
                haengen();
                antwort.clear();
              } else {
                antwort = skript_.empty() ? RohServer::antwort(404, "") : skript_.front();
                if (!skript_.empty()) skript_.pop_front();
              }
            }
          }
          if (antwort.empty()) return s.schweigen();
          s.schreibe(antwort);
        }) {}
  std::string basis() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  void start(std::string antwort) {
    std::lock_guard l(m_);
    start_ = std::move(antwort);
  }
  void dann(int status, const Json& body = Json()) {
    std::lock_guard l(m_);
    skript_.push_back(RohServer::antwort(status, body.is_null() ? "" : body.dump()));
  }
  std::vector<std::string> polls() {
    std::lock_guard l(m_);
    return polls_;
  }
  std::vector<std::string> anfragen() const { return server_.anfragen(); }
  // Told of a poll that then gets no answer at all.
  std::function<void()> haengen;

 private:
  std::mutex m_;
  std::optional<std::string> start_;
  std::deque<std::string> skript_;
  std::vector<std::string> polls_;
  RohServer server_;
};

// A sign-in on a virtual clock: every pause moves it by its seconds.
struct Ablauf {
  double jetzt = 0;
  std::vector<double> pausen;
  std::vector<std::string> geoeffnet;
  core::CancelEvent abbruch;
  std::function<void(double)> bei_pause;
  LoginOptionen optionen(double timeout = 120.0) {
    LoginOptionen o;
    o.open_browser = [this](const std::string& url) { geoeffnet.push_back("browser " + url); };
    o.on_url = [this](const std::string& url) { geoeffnet.push_back("url " + url); };
    o.timeout = timeout;
    o.abbruch = &abbruch;
    o.uhr = [this] { return jetzt; };
    o.pause = [this](const core::CancelEvent& e, double s) {
      pausen.push_back(s);
      if (bei_pause) bei_pause(s);
      jetzt += s;
      return e.is_set();
    };
    return o;
  }
};

std::string fehler_von(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(LoginFlow, PollsUntilAccessIsGrantedAndReturnsTheRecord) {
  FakeLogin server;
  server.dann(404);
  server.dann(404);
  server.dann(200, {{"server", ""}, {"loginName", "anna"}, {"appPassword", "app-pw"}, {"mehr", 1}});
  Ablauf ablauf;
  const Json r = login_flow("  " + server.basis() + "/sub//", ablauf.optionen());
  EXPECT_EQ(r, (Json{{"server", server.basis() + "/sub"}, {"nutzer", "anna"}, {"app_passwort", "app-pw"}}));
  EXPECT_EQ(ablauf.pausen, (std::vector<double>{1.5, 1.5}));
  EXPECT_EQ(ablauf.geoeffnet, (std::vector<std::string>{"url " + server.basis() + "/login/v2/flow/abc",
                                                        "browser " + server.basis() + "/login/v2/flow/abc"}));
  EXPECT_EQ(server.polls(), std::vector<std::string>(3, "token=a+b%2Fc"));
  const auto erste = server.anfragen().at(0);
  EXPECT_EQ(erste.rfind("POST /sub/index.php/login/v2 HTTP/1.1\r\n", 0), 0u) << erste;
  EXPECT_NE(erste.find("Content-Length: 0\r\n"), std::string::npos);
}

TEST(LoginFlow, TheServersOwnAddressIsNormalisedAndChecked) {
  const struct {
    Json server;
    std::string erwartet;
  } faelle[] = {
      {nullptr, "BASIS"},
      {"https://cloud.example.org///", "https://cloud.example.org"},
      {"http://cloud.example.org", "Adresse nicht erlaubt (nur https)"},
      {5, "Login Flow: unerwartete Antwort"},
  };
  for (const auto& f : faelle) {
    FakeLogin server;
    Json antwort{{"loginName", "a"}, {"appPassword", "p"}};
    if (!f.server.is_null()) antwort["server"] = f.server;
    server.dann(200, antwort);
    Ablauf ablauf;
    std::string ergebnis;
    try {
      ergebnis = login_flow(server.basis(), ablauf.optionen())["server"];
    } catch (const BriefkastenFehler& e) {
      ergebnis = e.what();
    }
    EXPECT_EQ(ergebnis, f.erwartet == "BASIS" ? server.basis() : f.erwartet) << f.server.dump();
  }
}

TEST(LoginFlow, AddressesOfAnotherOriginFailBeforeTheBrowserOpens) {
  // Each login page address made from the server's port.
  const struct {
    std::function<std::string(const std::string& port)> login;
    bool fremd;
  } faelle[] = {
      {[](const std::string& p) { return "http://127.0.0.2:" + p + "/x"; }, true},
      {[](const std::string&) { return std::string("http://127.0.0.1:1/x"); }, true},
      {[](const std::string& p) { return "https://127.0.0.1:" + p + "/x"; }, true},
      {[](const std::string& p) { return "http://user@127.0.0.1:" + p + "/x"; }, true},
      {[](const std::string& p) { return "http://localhost:" + p + "/x"; }, true},
      {[](const std::string& p) { return "HTTP://127.0.0.1:" + p + "/ganz/anders?x=1"; }, false},
  };
  for (const auto& f : faelle) {
    FakeLogin server;
    const std::string basis = server.basis();
    const std::string login = f.login(basis.substr(basis.rfind(':') + 1));
    server.start(RohServer::antwort(200, Json{{"login", login}, {"poll", {{"token", "t"}, {"endpoint", basis + "/p"}}}}.dump()));
    server.dann(200, {{"loginName", "a"}, {"appPassword", "p"}});
    Ablauf ablauf;
    const std::string fehler = fehler_von([&] { login_flow(basis, ablauf.optionen()); });
    EXPECT_EQ(fehler, f.fremd ? "Login Flow: fremde Adresse" : "") << login;
    EXPECT_EQ(ablauf.geoeffnet.empty(), f.fremd) << login;
  }
  // The poll address is checked alike.
  FakeLogin server;
  server.start(RohServer::antwort(
      200, Json{{"login", server.basis() + "/l"}, {"poll", {{"token", "t"}, {"endpoint", "https://evil.example/p"}}}}.dump()));
  Ablauf ablauf;
  EXPECT_EQ(fehler_von([&] { login_flow(server.basis(), ablauf.optionen()); }), "Login Flow: fremde Adresse");
  EXPECT_TRUE(server.polls().empty());
}

TEST(LoginFlow, CancelDeadlineAndUnexpectedAnswersEndTheSignIn) {
  {
    FakeLogin server;
    Ablauf ablauf;
    EXPECT_THROW(login_flow(server.basis(), ablauf.optionen(0)), AnmeldungZeit);
    EXPECT_TRUE(server.polls().empty());
    EXPECT_EQ(ablauf.geoeffnet.size(), 2u);
  }
  {
    FakeLogin server;
    Ablauf ablauf;
    ablauf.abbruch.set();
    EXPECT_THROW(login_flow(server.basis(), ablauf.optionen()), AnmeldungAbbruch);
    EXPECT_TRUE(server.polls().empty());
    EXPECT_EQ(ablauf.geoeffnet.size(), 2u);
  }
  {
    FakeLogin server;
    Ablauf ablauf;
    ablauf.bei_pause = [&](double) {
      if (ablauf.pausen.size() == 2) ablauf.abbruch.set();
    };
    EXPECT_THROW(login_flow(server.basis(), ablauf.optionen()), AnmeldungAbbruch);
    EXPECT_EQ(server.polls().size(), 2u);
  }
  {
    // A cancel cuts off a poll the server never answers.
    FakeLogin server;
    Ablauf ablauf;
    server.haengen = [&] { ablauf.abbruch.set(); };
    EXPECT_THROW(login_flow(server.basis(), ablauf.optionen()), AnmeldungAbbruch);
    EXPECT_EQ(server.polls().size(), 1u);
  }
  {
    // Not granted until the deadline: 120 s of pauses of 1.5 s.
    FakeLogin server;
    Ablauf ablauf;
    EXPECT_EQ(fehler_von([&] { login_flow(server.basis(), ablauf.optionen()); }),
              "Zeitueberschreitung bei der Anmeldung");
    EXPECT_EQ(server.polls().size(), 80u);
  }
  for (int status : {401, 403, 500}) {
    FakeLogin server;
    server.dann(status);
    Ablauf ablauf;
    EXPECT_EQ(fehler_von([&] { login_flow(server.basis(), ablauf.optionen()); }),
              "Login Flow: HTTP " + std::to_string(status));
  }
  const struct {
    std::string start;
    const char* fehler;
  } starts[] = {
      {RohServer::antwort(503, ""), "Login Flow nicht verfuegbar (HTTP 503)"},
      {RohServer::antwort(200, "[]"), "Login Flow: unerwartete Antwort"},
      {RohServer::antwort(200, R"({"login":"x","poll":{"token":"t"}})"), "Login Flow: unerwartete Antwort"},
      {RohServer::antwort(200, R"({"login":1,"poll":{"token":"t","endpoint":"e"}})"), "Login Flow: unerwartete Antwort"},
      {RohServer::antwort(200, "\xff"), "Login Flow: unerwartete Antwort"},
  };
  for (const auto& s : starts) {
    FakeLogin server;
    server.start(s.start);
    Ablauf ablauf;
    EXPECT_EQ(fehler_von([&] { login_flow(server.basis(), ablauf.optionen()); }), s.fehler);
    EXPECT_TRUE(ablauf.geoeffnet.empty());
  }
  EXPECT_EQ(fehler_von([] { login_flow(" / "); }), "Server fehlt");
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::nextcloud
