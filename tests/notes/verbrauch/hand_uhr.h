#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace quorvel::sprachnotizen::verbrauch::testing {

// A clock that moves only when the test says so. A wait on it ends when its
// condition holds or the test has moved the clock past its end; the test
// sees each wait begin and how long it was meant to last.
class HandUhr final : public platform::Clock {
 public:
  platform::Micros now() override { return platform::Micros(t_us_.load()); }
  void sleep_for(platform::Micros d) override { t_us_ += d.count(); }
  double wall_seconds() override { return 1.7e9 + seconds(); }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    const std::int64_t frist = t_us_.load() + timeout.count();
    frist_us_ = frist;
    ++begonnen_;
    // The condition variable is also notified by the owner; the short
    // re-check only catches a move of this clock, which cannot notify it.
    while (!ready() && t_us_.load() < frist) cv.wait_for(lock, std::chrono::milliseconds(1));
    return ready();
  }

  int begonnen() const { return begonnen_.load(); }
  // How long the newest wait was meant to last, in seconds.
  double pause_s() const { return (frist_us_.load() - t_us_.load()) / 1e6; }
  // Moves the clock to the end of the newest wait.
  void pause_beenden() { t_us_ = frist_us_.load(); }
  void vor(double s) { t_us_ += static_cast<std::int64_t>(s * 1e6); }

 private:
  std::atomic<std::int64_t> t_us_{0};
  std::atomic<std::int64_t> frist_us_{0};
  std::atomic<int> begonnen_{0};
};

// Waits for a condition another thread brings about; the bound only keeps a
// broken test from hanging.
template <class F>
bool bis(F&& f) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!f()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quorvel::sprachnotizen::verbrauch::testing
