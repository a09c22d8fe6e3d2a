#include "fake_server/konto_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace quorvel::testing {

FakeKontoServer::FakeKontoServer() : server_(std::make_unique<httplib::Server>()) {
  auto bearbeiten = [this](const httplib::Request& req, httplib::Response& res) {
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    std::string art;
    {
      std::unique_lock lock(sperre_);
      anfragen_.push_back({req.path, body, req.get_header_value("Authorization")});
      cv_.notify_all();
      cv_.wait(lock, [this] { return !angehalten_; });
      art = folge_.empty() ? "ok" : folge_.front();
      if (!folge_.empty()) folge_.pop_front();
    }
    if (art == "500") {
      res.status = 500;
      return;
    }
    if (art == "rechtsstand") {
      res.status = 451;
      return;
    }
    if (art == "ok_falsch") {
      res.set_content(R"({"ok": false})", "application/json");
      return;
    }
    if (art == "kein_objekt") {
      res.set_content("[]", "application/json");
      return;
    }
    nlohmann::json antwort{{"ok", true}};
    if (req.path == "/leaderboard/ingest" && body.is_object()) {
      const std::string id = body.value("report_id", "");
      std::lock_guard lock(sperre_);
      const bool doppelt = !id.empty() && std::find(gebucht_.begin(), gebucht_.end(), id) != gebucht_.end();
      if (!doppelt) gebucht_.push_back(id);
      if (art == "verloren") {
        res.status = 500;
        return;
      }
      const long long woerter = body.value("words", 0LL);
      antwort["deduped"] = doppelt;
      antwort["added"] = doppelt ? 0 : (art == "gekappt" ? std::min(40LL, woerter) : woerter);
      if (art == "gekappt") antwort["capped"] = true;
    }
    res.set_content(antwort.dump(), "application/json");
  };
  auto geskriptet = [this](const httplib::Request& req, httplib::Response& res) {
    std::pair<int, nlohmann::json> antwort{404, nlohmann::json::object()};
    {
      std::unique_lock lock(sperre_);
      const std::string ziel = req.has_param("lang") ? req.path + "?lang=" + req.get_param_value("lang") : req.path;
      anfragen_.push_back({ziel, nlohmann::json::parse(req.body, nullptr, false), req.get_header_value("Authorization")});
      cv_.notify_all();
      cv_.wait(lock, [this] { return !angehalten_; });
      auto& folge = skripte_[req.path];
      if (!folge.empty()) {
        antwort = std::move(folge.front());
        folge.pop_front();
      }
    }
    res.status = antwort.first;
    res.set_content(antwort.second.dump(), "application/json");
  };
  server_->Get("/legal/status", geskriptet);
  server_->Post("/legal/accept", geskriptet);
  server_->Post("/leaderboard/ingest", bearbeiten);
  server_->Post("/leaderboard/activity", bearbeiten);
  server_->Post("/update/bericht", bearbeiten);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeKontoServer::~FakeKontoServer() {
  loslassen();
  // A stop before the accept loop runs would be lost, and the join would hang.
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string FakeKontoServer::basis() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeKontoServer::antworten(std::vector<std::string> folge) {
  std::lock_guard lock(sperre_);
  folge_.assign(folge.begin(), folge.end());
}

void FakeKontoServer::anhalten() {
  std::lock_guard lock(sperre_);
  angehalten_ = true;
}

void FakeKontoServer::loslassen() {
  {
    std::lock_guard lock(sperre_);
    angehalten_ = false;
  }
  cv_.notify_all();
}

void FakeKontoServer::skript(const std::string& pfad, int status, nlohmann::json body) {
  std::lock_guard lock(sperre_);
  skripte_[pfad].emplace_back(status, std::move(body));
}

std::vector<FakeKontoServer::Anfrage> FakeKontoServer::anfragen() const {
  std::lock_guard lock(sperre_);
  return anfragen_;
}

bool FakeKontoServer::warte_auf(std::size_t anzahl) const {
  std::unique_lock lock(sperre_);
  return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return anfragen_.size() >= anzahl; });
}

}  // namespace quorvel::testing
