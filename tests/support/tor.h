#pragma once

#include <condition_variable>
#include <mutex>

namespace quorvel::testing {

// A gate a worker waits at until the test opens it; it starts open or
// closed as the test asks.
class Tor {
 public:
  explicit Tor(bool offen = false) : offen_(offen) {}
  void oeffnen() {
    std::lock_guard l(m_);
    offen_ = true;
    cv_.notify_all();
  }
  void schliessen() {
    std::lock_guard l(m_);
    offen_ = false;
  }
  void warten() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return offen_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool offen_;
};

}  // namespace quorvel::testing
