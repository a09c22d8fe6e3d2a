#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::sprachnotizen::hoeren::testing {

// Collects what the listener reports on its thread; the test waits on it.
class Protokoll {
 public:
  void add(const std::string& e) {
    std::lock_guard lock(m_);
    ereignisse_.push_back(e);
    cv_.notify_all();
  }
  // The bound only keeps a broken run from hanging the suite.
  bool warte_auf(const std::string& e) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(60),
                        [&] { return std::count(ereignisse_.begin(), ereignisse_.end(), e) > 0; });
  }
  std::vector<std::string> alle() {
    std::lock_guard lock(m_);
    return ereignisse_;
  }
  std::size_t anzahl(const std::string& e) {
    std::lock_guard lock(m_);
    return static_cast<std::size_t>(std::count(ereignisse_.begin(), ereignisse_.end(), e));
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> ereignisse_;
};

}  // namespace quorvel::sprachnotizen::hoeren::testing
