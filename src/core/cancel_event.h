#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The one waitable cancel flag of the program's long jobs. It is set once and
// never cleared, so a job that saw it set can rely on it staying set; a
// worker either polls it between its steps or waits on it instead of sleeping.
namespace quorvel::core {

class CancelEvent {
 public:
  void set() noexcept {
    {
      std::lock_guard lock(mutex_);
      flag_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
  }

  bool is_set() const noexcept { return flag_.load(std::memory_order_acquire); }

  // Waits until the flag is set or `dauer` has passed; answers is_set().
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> dauer) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, dauer, [this] { return is_set(); });
  }

 private:
  std::atomic<bool> flag_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
};

}  // namespace quorvel::core
