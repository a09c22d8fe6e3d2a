#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"

// The controller's owned runner of short network and disk jobs: each job on
// a thread of its own, so reports can be in flight side by side; every
// thread is joined when the runner ends, and nothing is detached. Jobs carry
// their own time-outs, which bound that join.
namespace quorvel::controller {

class Auftraege {
 public:
  // One started job, to wait for it a bounded time.
  class Auftrag {
   public:
    // True once the job has ended; waits at most `sekunden` on `uhr`.
    bool warten(platform::Clock& uhr, double sekunden);

   private:
    friend class Auftraege;
    void fertig_melden();
    std::mutex sperre_;
    std::condition_variable cv_;
    bool fertig_ = false;
  };

  Auftraege() = default;
  ~Auftraege() { beenden(); }
  Auftraege(const Auftraege&) = delete;
  Auftraege& operator=(const Auftraege&) = delete;

  // Starts `arbeit` from any thread; after `beenden` it is dropped (null).
  // A failure of the job ends only the job.
  std::shared_ptr<Auftrag> starten(std::function<void()> arbeit);
  // Joins every job; later starts are dropped.
  void beenden();

 private:
  struct Faden {
    std::shared_ptr<Auftrag> auftrag;
    std::thread faden;
  };
  std::mutex sperre_;
  bool zu_ = false;
  std::list<Faden> laufend_;
};

}  // namespace quorvel::controller
