#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sessions/sitzung/sicherungstakt.h"

namespace quorvel::platform {
class Clock;
}

// The session's backup thread: one beat every SCHREIB_TAKT_S until halted
// or the beat ends the loop. It keeps the machine awake while the session
// records, and releases that on its own thread before it ends.
namespace quorvel::sitzung {

struct WachHaken {
  std::function<bool()> soll;       // the session records and is not halted
  std::function<bool(bool)> wach;   // asks (true) or releases; false: refused
};

class Schreiber {
 public:
  Schreiber(std::vector<Spur*> spuren, std::int64_t grenze, TaktHaken haken, WachHaken wach,
            std::shared_ptr<platform::Clock> uhr = nullptr);
  // Halts and joins.
  ~Schreiber();
  Schreiber(const Schreiber&) = delete;
  Schreiber& operator=(const Schreiber&) = delete;

  void start();
  // Wakes the beat's wait; the pass in progress runs to its end.
  void halt() noexcept;
  // Waits at most `frist` for the thread; true when it has ended. On the
  // thread itself it only reports whether the loop has finished.
  bool warte(std::chrono::milliseconds frist);
  bool angehalten() const { return halt_.load(); }
  bool auf_dem_faden() const { return std::this_thread::get_id() == faden_id_.load(); }

 private:
  void lauf();
  void wach_pflegen();

  SicherungsTakt takt_;
  WachHaken wach_;
  std::shared_ptr<platform::Clock> uhr_;
  bool wach_an_ = false;  // the thread's own
  std::mutex m_;
  std::condition_variable cv_;
  std::atomic<bool> halt_{false};
  std::atomic<bool> beendet_{false};
  std::atomic<std::thread::id> faden_id_{};
  std::mutex join_lock_;
  std::jthread faden_;
};

}  // namespace quorvel::sitzung
