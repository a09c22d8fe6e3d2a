#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the user's Ollama on 127.0.0.1 with a port of its own:
// model list and chat answers as the test scripts them, every request kept.
namespace quorvel::testing {

class FakeOllama {
 public:
  struct Antwort {
    int status = 200;
    std::string body;
  };

  FakeOllama() {
    srv_.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(m_);
      pfade_.push_back(q.path);
      Antwort a{404, "404 page not found"};
      if (q.path == "/api/tags") a = tags_;
      if (const auto it = get_.find(q.path); it != get_.end()) a = it->second;
      r.status = a.status;
      r.set_content(a.body, "application/json");
    });
    srv_.Post("/v1/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(m_);
      pfade_.push_back(q.path);
      chat_koerper_.push_back(q.body);
      Antwort a = chat_.empty() ? Antwort{500, "leer"} : chat_.front();
      if (chat_.size() > 1) chat_.pop_front();
      r.status = a.status;
      r.set_content(a.body, "application/json");
    });
    srv_.Post("/api/pull", [this](const httplib::Request& q, httplib::Response& r) {
      std::unique_lock lock(m_);
      pfade_.push_back(q.path);
      ++pulls_;
      pull_cv_.notify_all();
      pull_cv_.wait(lock, [this] { return !pull_halten_; });
      r.status = pull_.status;
      r.set_content(pull_.body, "application/x-ndjson");
    });
    port_ = srv_.bind_to_any_port("127.0.0.1");
    faden_ = std::thread([this] { srv_.listen_after_bind(); });
    // A stop() before the loop runs would be lost and the join would hang.
    while (!srv_.is_running()) std::this_thread::yield();
  }
  ~FakeOllama() {
    pull_halten(false);
    srv_.stop();
    faden_.join();
  }

  std::string adresse() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void modelle(const std::string& body, int status = 200) {
    std::lock_guard lock(m_);
    tags_ = {status, body};
  }
  // Any other GET path; unknown ones answer 404 as Ollama does.
  void antwort(const std::string& pfad, const std::string& body, int status = 200) {
    std::lock_guard lock(m_);
    get_[pfad] = {status, body};
  }
  // Answers in turn; the last one stays.
  void chat(std::vector<Antwort> antworten) {
    std::lock_guard lock(m_);
    chat_.assign(antworten.begin(), antworten.end());
  }
  static std::string inhalt(const std::string& content_json) {
    return "{\"choices\": [{\"message\": {\"role\": \"assistant\", \"content\": " + content_json + "}}]}";
  }
  // The pull stream's lines as one body; held: no answer until released.
  void pull(const std::string& ndjson, int status = 200) {
    std::lock_guard lock(m_);
    pull_ = {status, ndjson};
  }
  void pull_halten(bool halten) {
    std::lock_guard lock(m_);
    pull_halten_ = halten;
    pull_cv_.notify_all();
  }
  bool auf_pull_warten(int n) {
    std::unique_lock lock(m_);
    return pull_cv_.wait_for(lock, std::chrono::minutes(1), [&] { return pulls_ >= n; });
  }
  std::vector<std::string> pfade() {
    std::lock_guard lock(m_);
    return pfade_;
  }
  std::vector<std::string> chat_koerper() {
    std::lock_guard lock(m_);
    return chat_koerper_;
  }

 private:
  httplib::Server srv_;
  std::thread faden_;
  int port_ = 0;
  std::mutex m_;
  Antwort tags_{200, "{\"models\": []}"};
  std::deque<Antwort> chat_;
  std::map<std::string, Antwort> get_;
  std::vector<std::string> pfade_;
  std::vector<std::string> chat_koerper_;
  Antwort pull_{200, "{\"status\": \"success\"}\n"};
  bool pull_halten_ = false;
  int pulls_ = 0;
  std::condition_variable pull_cv_;
};

}  // namespace quorvel::testing
