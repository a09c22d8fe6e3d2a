#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Short background jobs of the controller (engine unload, notice check,
// voice-chat guard workers): each on a thread of its own that this object
// owns, so none outlives the controller. Finished threads are joined when
// the next job starts; the rest at destruction.
namespace quorvel::start {

class Nebenfaeden {
 public:
  Nebenfaeden() = default;
  Nebenfaeden(const Nebenfaeden&) = delete;
  Nebenfaeden& operator=(const Nebenfaeden&) = delete;
  ~Nebenfaeden() { alle_beenden(); }

  // Starts `arbeit` on a thread named `name` (at most 15 characters);
  // raises when the thread cannot start. A failure of the job is logged.
  void starten(const std::string& name, std::function<void()> arbeit);
  // Joins every thread (quit sequence, destruction).
  void alle_beenden() noexcept;
  // Test seam: the next start fails as if the system refused the thread.
  void naechster_start_scheitert() { scheitert_ = true; }

 private:
  struct Faden {
    std::atomic<bool> fertig{false};
    std::jthread faden;
  };
  std::mutex sperre_;
  std::list<std::shared_ptr<Faden>> faeden_;
  bool scheitert_ = false;
};

}  // namespace quorvel::start
