#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The frame threads of the process, owned in one place: each is joined once
// it has ended, and the quit sequence waits a bounded time for the rest.
namespace quorvel::zielrahmen::intern {

class Faeden {
 public:
  // Runs `koerper` on a thread of its own. The OS keeps 15 bytes of the
  // name, the log line of an escaping failure the whole of it. Raises when
  // the thread cannot be started. Threads that have ended are joined first.
  void starten(const std::string& name, std::function<void()> koerper);
  // Waits up to `frist` for every thread to end and joins them; one that is
  // still running then is let go (it only touches state that is never
  // destroyed). True when all were joined.
  bool beenden(std::chrono::milliseconds frist);

 private:
  struct Faden {
    std::thread faden;
    bool fertig = false;
  };
  void ernten(std::unique_lock<std::mutex>& lock);

  std::mutex lock_;
  std::condition_variable ende_;
  std::list<Faden> faeden_;
};

Faeden& faeden();

}  // namespace quorvel::zielrahmen::intern
