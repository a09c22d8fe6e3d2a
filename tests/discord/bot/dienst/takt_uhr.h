#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/clock.h"

// A clock whose sleeps and timed waits each hold until the test lets one
// pass, which moves virtual time by that sleep's length: the test steps a
// waiting loop one round at a time and decides what happens in between,
// whatever the machine's speed.
namespace quorvel::testing {

class TaktUhr final : public platform::Clock {
 public:
  platform::Micros now() override {
    const std::lock_guard l(mx_);
    return jetzt_;
  }
  void sleep_for(platform::Micros dauer) override {
    std::unique_lock l(mx_);
    ++wartend_;
    cv_.notify_all();
    cv_.wait(l, [&] { return frei_ > 0 || offen_; });
    if (frei_ > 0) --frei_;
    --wartend_;
    jetzt_ += dauer;
    cv_.notify_all();
  }
  // The callers' conditions read atomics only, so they are asked without
  // the caller's lock while this clock holds its own.
  bool wait_for(std::condition_variable&, std::unique_lock<std::mutex>& lock, platform::Micros timeout,
                const std::function<bool()>& ready) override {
    lock.unlock();
    bool fertig = false;
    {
      std::unique_lock l(mx_);
      ++wartend_;
      cv_.notify_all();
      while (true) {
        l.unlock();
        fertig = ready();
        l.lock();
        if (fertig || frei_ > 0 || offen_) break;
        cv_.wait_for(l, std::chrono::milliseconds(1));
      }
      --wartend_;
      if (!fertig) {
        if (frei_ > 0) --frei_;
        jetzt_ += timeout;
      }
      cv_.notify_all();
    }
    lock.lock();
    return fertig;
  }

  // True once some thread waits on this clock; false after `grenze` of real
  // time, which only a broken test reaches.
  bool wartet(std::chrono::milliseconds grenze = std::chrono::seconds(60)) {
    std::unique_lock l(mx_);
    return cv_.wait_for(l, grenze, [&] { return wartend_ > frei_; });
  }
  // Lets one sleep or wait pass.
  void weiter() {
    const std::lock_guard l(mx_);
    ++frei_;
    cv_.notify_all();
  }
  // From now on nothing waits any more (the end of a test).
  void oeffnen() {
    const std::lock_guard l(mx_);
    offen_ = true;
    cv_.notify_all();
  }
  double sekunden() { return std::chrono::duration<double>(now()).count(); }

 private:
  std::mutex mx_;
  std::condition_variable cv_;
  platform::Micros jetzt_{0};
  int wartend_ = 0;
  int frei_ = 0;
  bool offen_ = false;
};

}  // namespace quorvel::testing
