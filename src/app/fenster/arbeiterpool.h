#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

// The bridge's one pool of worker threads for network and download work.
// Each thread is named after its kind and each kind has a bound on how many
// run at once. A worker never holds its owner: it hands its results to a
// mailbox, which the owner empties on its own thread and closes when it goes,
// after which results are dropped. Qt-free; the owner brings the delivery.
namespace quorvel::fenster {

// The mailbox between workers and their owner. `Ziel` is the owner's type:
// a result is an operation on the owner, run on the owner's thread by the
// delivery the owner installed.
template <class Ziel>
class Briefkasten {
 public:
  using Ergebnis = std::function<void(Ziel&)>;
  using Zustellung = std::function<void(Ergebnis)>;

  void oeffnen(Zustellung zustellung) {
    std::lock_guard lock(m_);
    zustellung_ = std::move(zustellung);
  }
  // After this no result reaches the owner; waits for a delivery in hand.
  void schliessen() {
    std::lock_guard lock(m_);
    zustellung_ = nullptr;
  }
  // False when the owner is gone (the result is dropped).
  bool zustellen(Ergebnis ergebnis) const {
    std::lock_guard lock(m_);
    if (!zustellung_) return false;
    zustellung_(std::move(ergebnis));
    return true;
  }

 private:
  mutable std::mutex m_;
  Zustellung zustellung_;
};

class Arbeiterpool {
 public:
  // Bound per kind; a kind not named runs one at a time.
  explicit Arbeiterpool(std::map<std::string, int> grenzen = {});
  Arbeiterpool(const Arbeiterpool&) = delete;
  Arbeiterpool& operator=(const Arbeiterpool&) = delete;
  // Stops as `beenden` with no wait: what still runs is let go.
  ~Arbeiterpool();

  // Runs `arbeit` on a new thread named `art` (the system keeps 15 bytes).
  // False when that kind is at its bound, after `beenden`, or when no thread
  // can be made. An exception out of `arbeit` ends only that worker, with
  // one log line naming its kind.
  bool starten(const std::string& art, std::function<void(std::stop_token)> arbeit);

  // Refuses new work, asks every worker to stop and waits up to `frist` for
  // them. A worker still running then is let go: it owns what it uses and
  // nothing of the pool's owner. True when all had ended.
  bool beenden(std::chrono::milliseconds frist);

  int laufend(const std::string& art) const;
  int laufend() const;

  // Starts work as `starten` does, for a worker that starts workers of its
  // own: it holds the pool's state, not the pool, and refuses once the pool
  // has ended.
  using Starter = std::function<bool(const std::string& art, std::function<void(std::stop_token)> arbeit)>;
  Starter starter() const;

 private:
  struct Zustand;
  static bool starten(const std::shared_ptr<Zustand>& z, const std::string& art,
                      std::function<void(std::stop_token)> arbeit);
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::fenster
