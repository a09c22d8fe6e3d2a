#pragma once

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discord/bot/rest/discord_rest.h"
#include "selbst_zertifikat.h"

// Discord's REST interface on 127.0.0.1 over HTTPS with a certificate of the
// test's own: each path answers what the test set for it (404 otherwise),
// or holds the request until the host stops; every request's path and
// headers are kept for the test to read.
namespace quorvel::testing {

class FakeDiscord {
 public:
  struct Antwort {
    int status = 200;
    std::string body;
    bool haengen = false;
  };
  struct Anfrage {
    std::string pfad;  // below /api/v10, with its query
    std::string authorization, user_agent, accept;
  };

  explicit FakeDiscord(const std::filesystem::path& ordner) {
    std::filesystem::create_directories(ordner);
    cert_ = ordner / "discord-cert.pem";
    const auto key = ordner / "discord-key.pem";
    if (!selbst_zertifikat(cert_, key)) throw std::runtime_error("no certificate");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    server_->Get(R"(/api/v10/.*)", [this](const httplib::Request& r, httplib::Response& a) { bedienen(r, a); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no port");
    faden_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~FakeDiscord() {
    {
      const std::lock_guard l(mx_);
      ende_ = true;
    }
    cv_.notify_all();
    server_->stop();
    faden_.join();
  }

  void setze(const std::string& pfad, Antwort antwort) {
    const std::lock_guard l(mx_);
    antworten_[pfad] = std::move(antwort);
  }
  // A bot user as Discord describes it, and its application.
  void bot(const std::string& id = "1234567890123456789", const std::string& name = "Quasselbot",
           const std::string& app = "987654321098765432") {
    setze("/users/@me", {200, R"({"id":")" + id + R"(","username":")" + name + R"(","global_name":null,"avatar":"ab12","bot":true})"});
    setze("/oauth2/applications/@me", {200, R"({"id":")" + app + R"("})"});
  }
  std::vector<Anfrage> anfragen() const {
    const std::lock_guard l(mx_);
    return anfragen_;
  }

  discord_bot::discord_rest::Adressen adressen(double zeit_s = discord_bot::discord_rest::ZEIT) const {
    discord_bot::discord_rest::Adressen a;
    const std::string basis = "https://127.0.0.1:" + std::to_string(port_);
    a.api = basis + "/api/v10";
    a.cdn = "https://cdn.test";
    a.web = "https://web.test";
    a.ca_datei = cert_.string();
    a.zeit_s = zeit_s;
    return a;
  }

 private:
  void bedienen(const httplib::Request& r, httplib::Response& a) {
    std::string pfad = r.path.substr(std::string("/api/v10").size());
    std::string voll = pfad;
    if (!r.params.empty()) {
      voll += "?";
      for (const auto& [k, v] : r.params) voll += k + "=" + v + "&";
      voll.pop_back();
    }
    std::unique_lock l(mx_);
    anfragen_.push_back({voll, r.get_header_value("Authorization"), r.get_header_value("User-Agent"),
                         r.get_header_value("Accept")});
    const auto it = antworten_.find(pfad);
    if (it == antworten_.end()) {
      a.status = 404;
      return;
    }
    const Antwort antwort = it->second;
    if (antwort.haengen) {
      cv_.wait(l, [this] { return ende_; });
      return;
    }
    a.status = antwort.status;
    if (!antwort.body.empty()) a.set_content(antwort.body, "application/json");
  }

  std::filesystem::path cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread faden_;
  mutable std::mutex mx_;
  std::condition_variable cv_;
  bool ende_ = false;
  std::map<std::string, Antwort> antworten_;
  std::vector<Anfrage> anfragen_;
};

}  // namespace quorvel::testing
