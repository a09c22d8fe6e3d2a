#pragma once

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "selbst_zertifikat.h"

// A chat service's HTTPS interface on 127.0.0.1 with a certificate of the
// test's own. Each "METHOD /path" answers from a queue the test fills (the
// last answer repeats), or from a handler; anything else is 404. Every
// request is kept for the test to read. A queued answer can hold until the
// test lets it go or the server stops.
namespace quorvel::testing {

class ChatFake {
 public:
  struct Antwort {
    int status = 200;
    std::string body;
    bool haengen = false;
  };
  struct Anfrage {
    std::string methode, pfad, body;  // pfad without the query
    std::map<std::string, std::string> query;
    std::multimap<std::string, std::string, httplib::detail::ci> kopf;
  };
  using Handler = std::function<Antwort(const Anfrage&)>;

  explicit ChatFake(const std::filesystem::path& ordner) {
    std::filesystem::create_directories(ordner);
    cert_ = ordner / "chat-cert.pem";
    const auto key = ordner / "chat-key.pem";
    if (!selbst_zertifikat(cert_, key)) throw std::runtime_error("no certificate");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    const auto bedienen = [this](const httplib::Request& r, httplib::Response& a) { bediene(r, a); };
    server_->Get(".*", bedienen);
    server_->Post(".*", bedienen);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no port");
    faden_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~ChatFake() {
    {
      const std::lock_guard l(mx_);
      ende_ = true;
    }
    cv_.notify_all();
    server_->stop();
    faden_.join();
  }

  std::string basis() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca() const { return cert_.string(); }

  void setze(const std::string& ziel, std::vector<Antwort> folge) {
    const std::lock_guard l(mx_);
    folgen_[ziel] = std::deque<Antwort>(folge.begin(), folge.end());
  }
  void setze(const std::string& ziel, Antwort a) { setze(ziel, std::vector<Antwort>{std::move(a)}); }
  void handler(const std::string& ziel, Handler h) {
    const std::lock_guard l(mx_);
    handler_[ziel] = std::move(h);
  }
  // Lets held requests answer.
  void loslassen() {
    {
      const std::lock_guard l(mx_);
      los_ = true;
    }
    cv_.notify_all();
  }
  std::vector<Anfrage> anfragen() const {
    const std::lock_guard l(mx_);
    return anfragen_;
  }
  std::vector<Anfrage> anfragen(const std::string& ziel) const {
    std::vector<Anfrage> aus;
    for (auto& a : anfragen()) {
      if (a.methode + " " + a.pfad == ziel) aus.push_back(a);
    }
    return aus;
  }
  // Waits until a request to `ziel` passes `passt`, or the bound ran out.
  bool warte_auf(const std::string& ziel, const std::function<bool(const Anfrage&)>& passt,
                 std::chrono::seconds bis = std::chrono::seconds(60)) const {
    std::unique_lock l(mx_);
    return cv_.wait_for(l, bis, [&] {
      return std::any_of(anfragen_.begin(), anfragen_.end(),
                         [&](const Anfrage& a) { return a.methode + " " + a.pfad == ziel && passt(a); });
    });
  }
  // Waits until `n` requests have arrived in all, or the bound ran out.
  bool warte_auf(std::size_t n, std::chrono::seconds bis = std::chrono::seconds(30)) const {
    std::unique_lock l(mx_);
    return cv_.wait_for(l, bis, [&] { return anfragen_.size() >= n; });
  }

 private:
  void bediene(const httplib::Request& r, httplib::Response& a) {
    Anfrage an{r.method, r.path, r.body, {}, {}};
    for (const auto& [k, v] : r.params) an.query[k] = v;
    for (const auto& [k, v] : r.headers) an.kopf.emplace(k, v);
    Antwort antwort{404, "{}"};
    std::unique_lock l(mx_);
    anfragen_.push_back(an);
    cv_.notify_all();
    const std::string ziel = r.method + " " + r.path;
    if (const auto h = handler_.find(ziel); h != handler_.end()) {
      const Handler f = h->second;
      l.unlock();
      antwort = f(an);
      l.lock();
    } else if (const auto it = folgen_.find(ziel); it != folgen_.end() && !it->second.empty()) {
      antwort = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    if (antwort.haengen) cv_.wait(l, [&] { return ende_ || los_; });
    a.status = antwort.status;
    a.set_content(antwort.body, "application/json");
  }

  std::filesystem::path cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread faden_;
  mutable std::mutex mx_;
  mutable std::condition_variable cv_;
  bool ende_ = false;
  bool los_ = false;
  std::map<std::string, std::deque<Antwort>> folgen_;
  std::map<std::string, Handler> handler_;
  std::vector<Anfrage> anfragen_;
};

}  // namespace quorvel::testing
