#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QCoreApplication;
class QTimer;

// The shape both heartbeat watchdogs share: a timer on the interface thread
// that beats, and a watcher thread of their own that checks at its own pace
// and never touches a Qt object.
namespace quorvel::wachlauf {

struct Art {
  const char* timer_name;
  int takt_ms;
  const char* faden_name;
  std::chrono::milliseconds pruef_abstand;
};

class Wachlauf {
 public:
  Wachlauf() = default;
  ~Wachlauf();
  Wachlauf(const Wachlauf&) = delete;
  Wachlauf& operator=(const Wachlauf&) = delete;

  // Interface thread: the timer (child of `app`) calls `schlag`, the
  // watcher calls `pruefen` after each wait. `pruefen` must not raise.
  void starten(QCoreApplication& app, const Art& art, std::function<void()> schlag, std::function<void()> pruefen);
  bool laeuft() const noexcept { return timer_ != nullptr; }
  // Stops the watcher (waiting at most 2 s, never on itself) and the timer.
  void beenden() noexcept;

  // Checks done; waits until more than `nach` are done (tests follow the
  // watcher by this, never by time).
  long long pruefungen() const;
  void warte_auf_pruefung(long long nach) const;

 private:
  void laufen(std::stop_token stop, std::chrono::milliseconds abstand, std::function<void()> pruefen);

  QTimer* timer_ = nullptr;
  std::jthread faden_;
  // A watcher that outlived the bound of beenden; joined when this goes.
  std::vector<std::jthread> nachzuegler_;
  std::mutex schlaf_lock_;
  std::condition_variable_any schlaf_;
  bool faden_ende_ = false;
  mutable std::mutex zaehl_lock_;
  mutable std::condition_variable geprueft_;
  long long pruefungen_ = 0;
};

}  // namespace quorvel::wachlauf
