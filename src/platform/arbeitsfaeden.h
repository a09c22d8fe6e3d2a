#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

// The worker threads of one owner. Each thread clears its mark as its very
// last step, so a thread past its mark touches nothing of the owner any more
// and can be joined under any lock; ended threads are joined at the next
// start, by `ernten` or by `beenden`, never by the thread itself.
namespace quorvel::platform {

class Arbeitsfaeden {
  struct Faden {
    std::jthread faden;
    std::atomic<bool> laeuft{true};
  };

 public:
  // The owner's view of one started thread; empty: none.
  class Griff {
   public:
    Griff() = default;
    bool laeuft() const { return faden_ && faden_->laeuft.load(); }
    explicit operator bool() const { return faden_ != nullptr; }

   private:
    friend class Arbeitsfaeden;
    explicit Griff(std::shared_ptr<const Faden> faden) : faden_(std::move(faden)) {}
    std::shared_ptr<const Faden> faden_;
  };

  Arbeitsfaeden() = default;
  // Joins every thread; the owner calls `beenden` before its own members go.
  ~Arbeitsfaeden() { beenden(); }
  Arbeitsfaeden(const Arbeitsfaeden&) = delete;
  Arbeitsfaeden& operator=(const Arbeitsfaeden&) = delete;

  // Joins the threads that have ended, then runs `arbeit` on a new one.
  Griff starten(std::function<void()> arbeit);
  // Waits up to `frist` of real time until no thread runs, also none
  // started meanwhile; true when none runs. The bound is for threads,
  // whose steps take real time whatever clock their own waits run on.
  bool warten(Micros frist);
  // Joins the threads that have ended.
  void ernten();
  // Joins every thread, also those started while it waits.
  void beenden();

 private:
  void ernten_gesperrt();

  std::mutex m_;
  std::condition_variable ende_cv_;
  std::vector<std::shared_ptr<Faden>> faeden_;
};

}  // namespace quorvel::platform
