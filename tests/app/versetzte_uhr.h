#pragma once

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace quorvel::testing {

// The machine's clock moved on by whatever the test lets pass: waits are
// real (a worker's wait for another thread needs real time), while the
// monotonic and the wall time jump forward with `vergehen`.
class VersetzteUhr final : public platform::Clock {
 public:
  platform::Micros now() override { return echt_.now() + platform::Micros(versatz_.load()); }
  void sleep_for(platform::Micros dauer) override { echt_.sleep_for(dauer); }
  bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    return echt_.wait_for(cv, lock, timeout, ready);
  }
  double wall_seconds() override { return echt_.wall_seconds() + static_cast<double>(versatz_.load()) / 1e6; }
  void vergehen(std::chrono::microseconds dauer) { versatz_ += dauer.count(); }

 private:
  platform::SystemClock echt_;
  std::atomic<long long> versatz_{0};
};

}  // namespace quorvel::testing
