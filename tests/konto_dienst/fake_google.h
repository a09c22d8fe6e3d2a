#pragma once

#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "konto/krypto.h"

namespace quorvel::konto::testing {

inline std::string b64url(const std::string& roh) {
  std::string s = krypto::base64(roh);
  std::erase(s, '=');
  std::replace(s.begin(), s.end(), '+', '-');
  std::replace(s.begin(), s.end(), '/', '_');
  return s;
}

// Google's token address as the service reaches it: it answers the code
// "gut" with an ID token of `claims`, every other code with 400.
class FakeGoogle {
 public:
  FakeGoogle() {
    srv_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      formulare_.push_back(req.params);
      if (req.get_param_value("code") != "gut") {
        res.status = 400;
        res.set_content(R"({"error":"invalid_grant"})", "application/json");
        return;
      }
      const std::string id = b64url(R"({"alg":"RS256"})") + "." + b64url(claims.dump()) + ".c2ln";
      res.set_content(nlohmann::json{{"access_token", "ya29"}, {"id_token", id}}.dump(), "application/json");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~FakeGoogle() {
    srv_.stop();
    faden_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/token"; }
  httplib::Params letztes() {
    std::lock_guard lock(m_);
    return formulare_.back();
  }

  nlohmann::json claims = {{"iss", "https://accounts.google.com"}, {"aud", "client-1"}, {"exp", 1'900'000'000},
                           {"email", "Gina@Example.org"},           {"email_verified", true}, {"sub", "g-1"}};

 private:
  httplib::Server srv_;
  int port_ = 0;
  std::thread faden_;
  std::mutex m_;
  std::vector<httplib::Params> formulare_;
};

}  // namespace quorvel::konto::testing
