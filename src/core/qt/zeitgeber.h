#pragma once

#include <functional>
#include <memory>

class QObject;

namespace quorvel::platform {
class VirtualClock;
}

// Every timer and delayed call of a Qt-side component comes from one factory:
// Qt timers that are children of the component in the program, the virtual
// clock in tests, so a schedule is checked without waiting.
// May include: the standard library; Qt and the platform clock only in the
// source.
namespace quorvel::zeitgeber {

class Takt {
 public:
  virtual ~Takt() = default;
  // Starting a running timer starts its interval anew.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool aktiv() const = 0;
  virtual int intervall_ms() const = 0;
  // Takes effect from the next start or, while running, at once.
  virtual void intervall_setzen(int ms) = 0;
};

class Zeitgeber {
 public:
  virtual ~Zeitgeber() = default;
  // A stopped timer; a single-shot one fires once per start. It never fires
  // after it is destroyed.
  virtual std::unique_ptr<Takt> takt(int intervall_ms, bool wiederholend, std::function<void()> bei_ablauf) = 0;
  // Runs `aufruf` once after `ms` on a later turn, unless the factory or its
  // context is gone.
  virtual void spaeter(int ms, std::function<void()> aufruf) = 0;
  // Monotonic seconds on the clock the timers run on.
  virtual double sekunden();
};

// QTimer children of `kontext`: they fire on its thread and die with it.
std::unique_ptr<Zeitgeber> qt_zeitgeber(QObject& kontext);
// Fires on the thread that advances `uhr`.
std::unique_ptr<Zeitgeber> uhr_zeitgeber(std::shared_ptr<platform::VirtualClock> uhr);

}  // namespace quorvel::zeitgeber
