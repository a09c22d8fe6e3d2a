#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/clock.h"

// A manual-reset event: stays set until cleared, wakes every waiter.
namespace quorvel::audio {

class Ereignis {
 public:
  void setzen() {
    {
      std::lock_guard l(m_);
      gesetzt_ = true;
    }
    cv_.notify_all();
  }
  void loeschen() {
    std::lock_guard l(m_);
    gesetzt_ = false;
  }
  bool gesetzt() const {
    std::lock_guard l(m_);
    return gesetzt_;
  }
  // True when set within `sekunden` (none: without limit).
  bool warten(std::optional<double> sekunden) {
    std::unique_lock l(m_);
    if (!sekunden) {
      cv_.wait(l, [this] { return gesetzt_; });
      return true;
    }
    return cv_.wait_for(l, std::chrono::duration<double>(*sekunden), [this] { return gesetzt_; });
  }
  // The same on `uhr`, for waits whose bound a test runs on the virtual clock.
  bool warten(double sekunden, platform::Clock& uhr) {
    std::unique_lock l(m_);
    const auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden));
    return uhr.wait_for(cv_, l, frist, [this] { return gesetzt_; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool gesetzt_ = false;
};

}  // namespace quorvel::audio
