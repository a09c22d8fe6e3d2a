#pragma once

// A thread of its own that runs one job again each time it is asked. May
// include only the standard library.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvel {

// For an owner that writes its newest state off the caller's thread: asks
// made while a run waits fold into that run, an ask made during a run
// brings one more after it, and what is asked before the object goes
// still runs. The job takes what it writes from its owner when it runs,
// so a run always writes the newest state.
class Nachschreiber {
 public:
  explicit Nachschreiber(std::function<void()> arbeit) : arbeit_(std::move(arbeit)), faden_([this] { lauf(); }) {}
  ~Nachschreiber() {
    {
      std::lock_guard l(m_);
      ende_ = true;
    }
    cv_.notify_all();
    faden_.join();
  }
  Nachschreiber(const Nachschreiber&) = delete;
  Nachschreiber& operator=(const Nachschreiber&) = delete;

  // Asks for a run; true when none was waiting, false when this ask joins
  // the one that waits.
  bool anstossen() {
    {
      std::lock_guard l(m_);
      if (faellig_) return false;
      faellig_ = true;
    }
    cv_.notify_all();
    return true;
  }

  // Returns once no run waits and none is under way. Not from the job.
  void abwarten() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return !faellig_ && !laeuft_; });
  }

 private:
  void lauf() {
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [this] { return faellig_ || ende_; });
      if (!faellig_) return;
      faellig_ = false;
      laeuft_ = true;
      l.unlock();
      arbeit_();
      l.lock();
      laeuft_ = false;
      cv_.notify_all();
    }
  }

  const std::function<void()> arbeit_;
  std::mutex m_;
  std::condition_variable cv_;
  bool faellig_ = false;
  bool laeuft_ = false;
  bool ende_ = false;
  std::thread faden_;  // last: it starts with the members above in place
};

}  // namespace quorvel
