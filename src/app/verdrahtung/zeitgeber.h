#pragma once

#include <functional>
#include <memory>

class QObject;

namespace quorvel::platform {
class VirtualClock;
}

// Every timer and delayed call of the controller goes through one service:
// Qt timers on the interface thread in the program, the virtual clock in
// tests, so construction's schedule can be checked without waiting.
namespace quorvel::verdrahtung {

class Takt {
 public:
  virtual ~Takt() = default;
  // Starting a running timer starts its interval anew.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool aktiv() const = 0;
  virtual int intervall_ms() const = 0;
};

class Zeitgeber {
 public:
  virtual ~Zeitgeber() = default;
  // A stopped timer; a single-shot one fires once per start. It never fires
  // after it is destroyed.
  virtual std::unique_ptr<Takt> takt(int intervall_ms, bool wiederholend, std::function<void()> bei_ablauf) = 0;
  // Runs `aufruf` after `ms` on a later turn, unless the service is gone.
  virtual void spaeter(int ms, std::function<void()> aufruf) = 0;
  // Monotonic seconds on the clock the timers run on.
  virtual double sekunden();
};

// QTimer children of `kontext`, so they fire on its thread and die with it.
std::unique_ptr<Zeitgeber> qt_zeitgeber(QObject& kontext);
// Fires on the thread that advances `uhr`.
std::unique_ptr<Zeitgeber> uhr_zeitgeber(std::shared_ptr<platform::VirtualClock> uhr);

}  // namespace quorvel::verdrahtung
