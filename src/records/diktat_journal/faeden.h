#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// The threads one object starts and owns: each gets a stop token, finished
// ones are joined on the next start, and the owner stops them all with a
// time bound at shutdown. A thread still busy after the bound stays owned
// (never detached); the destructor joins whatever is left.
namespace quorvel::diktat_journal {

class Faeden {
 public:
  Faeden() = default;
  Faeden(const Faeden&) = delete;
  Faeden& operator=(const Faeden&) = delete;
  ~Faeden();

  // Runs `arbeit` on a new owned thread (`name`: the system's thread name,
  // 15 bytes kept). False after `beenden` or when no thread can be made.
  bool starten(std::function<void(std::stop_token)> arbeit, const char* name = nullptr);

  // Refuses new threads, asks every thread to stop and waits up to
  // `frist_s` seconds for them; joins those that ended. True when all did.
  bool beenden(double frist_s);
  // Waits up to `frist_s` seconds for the running threads without stopping
  // them or refusing new ones; joins those that ended. True when all did.
  bool abwarten(double frist_s);

 private:
  struct Faden {
    std::jthread faden;
    bool fertig = false;
  };
  void ernten(std::unique_lock<std::mutex>& lock);
  bool warten(std::unique_lock<std::mutex>& lock, double frist_s);

  std::mutex _m;
  std::condition_variable _cv;
  std::list<std::shared_ptr<Faden>> _faeden;
  bool _zu = false;
};

}  // namespace quorvel::diktat_journal
