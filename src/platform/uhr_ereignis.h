#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

// A manual-reset event whose timed wait runs on a given clock, so cancel
// flags that workers poll in steps follow the virtual clock in tests.
namespace quorvel::platform {

class UhrEreignis {
 public:
  explicit UhrEreignis(Clock& uhr) : uhr_(uhr) {}
  // Notifies under the lock: a waiter that sees the flag may destroy the
  // event at once, and must not find this call still inside it.
  void setzen() {
    std::lock_guard l(m_);
    gesetzt_ = true;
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
  // True when set within `dauer`.
  bool warten(Micros dauer) { return warten(dauer, uhr_); }
  // The same on another clock, for a wait whose bound belongs to its caller.
  bool warten(Micros dauer, Clock& uhr) {
    std::unique_lock l(m_);
    return uhr.wait_for(cv_, l, dauer, [this] { return gesetzt_; });
  }
  // Without limit, so on no clock.
  void warten() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return gesetzt_; });
  }

 private:
  Clock& uhr_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool gesetzt_ = false;
};

}  // namespace quorvel::platform
