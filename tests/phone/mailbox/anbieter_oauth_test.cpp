#include "phone/mailbox/anbieter_oauth.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <thread>

namespace quorvel::handy::briefkasten::anbieter_oauth {
namespace {

// The provider on the loopback: a token endpoint that hands out numbered
// access tokens (or refuses), and an API answering from a script.
class FakeApi {
 public:
  FakeApi() {
    srv_.Post("/token", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard l(m_);
      ++erneuert;
      if (refresh_abgelehnt) {
        res.status = 400;
        res.set_content(R"({"error":"invalid_grant"})", "application/json");
        return;
      }
      res.set_content(nlohmann::json{{"access_token", "AT" + std::to_string(erneuert)}}.dump(), "application/json");
    });
    srv_.Get("/api", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m_);
      bearer.push_back(req.get_header_value("Authorization"));
      res.status = skript.empty() ? 200 : skript.front();
      if (!skript.empty()) skript.pop_front();
      res.set_content("antwort", "text/plain");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
  }
  ~FakeApi() {
    srv_.stop();
    faden_.join();
  }
  std::string url(const char* pfad) const { return "http://127.0.0.1:" + std::to_string(port_) + pfad; }
  oauth::OAuthKonfig konfig() const { return {"test", "https://auth.example", url("/token"), "s", "c"}; }

  std::mutex m_;
  int erneuert = 0;
  bool refresh_abgelehnt = false;
  std::deque<int> skript;
  std::vector<std::string> bearer;

 private:
  httplib::Server srv_;
  int port_ = 0;
  std::thread faden_;
};

class Probe final : public OAuthBriefkasten {
 public:
  using OAuthBriefkasten::OAuthBriefkasten;
  using OAuthBriefkasten::ruf;
  std::vector<Eintrag> liste_eingang() override { return {}; }
  std::string lade(const Eintrag&, std::size_t) override { return {}; }
  void loesche(const Eintrag&) override {}
  void lege_quittung(const std::string&) override {}
  bool pruefe_ordner() override { return true; }
};

TEST(OAuthBriefkasten, A401CostsOneForcedRenewalAndASecondOneEndsTheAccess) {
  const struct {
    std::vector<int> antworten;
    int status;  // 0: AnmeldungAbgelaufen
    int anfragen;
    int erneuerungen;
  } faelle[] = {
      {{401, 200}, 200, 2, 2}, {{401, 401}, 0, 2, 2}, {{404}, 404, 1, 1}, {{409}, 409, 1, 1},
      {{302}, 302, 1, 1},      {{500}, 500, 1, 1},    {{401, 403}, 403, 2, 2},
  };
  for (const auto& f : faelle) {
    FakeApi api;
    api.skript.assign(f.antworten.begin(), f.antworten.end());
    Probe box(std::make_shared<oauth::TokenHalter>(api.konfig(), "RT"), "PC");
    int status = 0;
    try {
      status = box.ruf("GET", api.url("/api")).status;
    } catch (const AnmeldungAbgelaufen& e) {
      EXPECT_STREQ(e.what(), "Anmeldung abgelehnt");
    }
    EXPECT_EQ(status, f.status) << f.antworten[0];
    EXPECT_EQ(static_cast<int>(api.bearer.size()), f.anfragen);
    EXPECT_EQ(api.erneuert, f.erneuerungen);
    if (f.anfragen == 2) {
      EXPECT_EQ(api.bearer, (std::vector<std::string>{"Bearer AT1", "Bearer AT2"}));
    }
  }
}

TEST(OAuthBriefkasten, ARefusedRenewalSendsNoRequestAndACallerHeaderWins) {
  FakeApi api;
  Probe box(std::make_shared<oauth::TokenHalter>(api.konfig(), "RT"), "PC");
  api.skript = {401, 200};
  EXPECT_EQ(box.ruf("GET", api.url("/api"), {{"Authorization", "Basic eigen"}}).status, 200);
  EXPECT_EQ(api.bearer, (std::vector<std::string>{"Basic eigen", "Basic eigen"}));
  api.refresh_abgelehnt = true;
  api.skript = {401};
  EXPECT_THROW(box.ruf("GET", api.url("/api")), AnmeldungAbgelaufen);
  EXPECT_EQ(api.bearer.size(), 3u);
  Probe neu(std::make_shared<oauth::TokenHalter>(api.konfig(), "RT"), "PC");
  EXPECT_THROW(neu.ruf("GET", api.url("/api")), AnmeldungAbgelaufen);
  EXPECT_EQ(api.bearer.size(), 3u);
  EXPECT_STREQ(OAuthBriefkasten::fehler(503, "OneDrive-Laden").what(), "OneDrive-Laden: HTTP 503");
}

}  // namespace
}  // namespace quorvel::handy::briefkasten::anbieter_oauth
