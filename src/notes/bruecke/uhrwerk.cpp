#include "notes/bruecke/uhrwerk.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "platform/clock.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

class QtUhr final : public Uhr {
 public:
  QtUhr(QObject& kontext, int ms, bool einmal, std::function<void()> ziel) : timer_(new QTimer(&kontext)) {
    timer_->setSingleShot(einmal);
    timer_->setInterval(ms);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(ziel));
  }
  ~QtUhr() override { delete timer_.data(); }
  void start() override {
    if (timer_) timer_->start();
  }
  void stop() override {
    if (timer_) timer_->stop();
  }
  bool aktiv() const override { return timer_ && timer_->isActive(); }
  int intervall_ms() const override { return timer_ ? timer_->interval() : 0; }
  void intervall_setzen(int ms) override {
    if (timer_) timer_->setInterval(ms);
  }

 private:
  QPointer<QTimer> timer_;
};

class QtUhrwerk final : public Uhrwerk {
 public:
  explicit QtUhrwerk(QObject& kontext) : kontext_(&kontext) { seit_.start(); }
  std::unique_ptr<Uhr> uhr(int ms, bool einmal, std::function<void()> ziel) override {
    return std::make_unique<QtUhr>(*kontext_, ms, einmal, std::move(ziel));
  }
  void spaeter(int ms, std::function<void()> aufruf) override {
    if (kontext_) QTimer::singleShot(ms, kontext_, std::move(aufruf));
  }
  double sekunden() override { return static_cast<double>(seit_.nsecsElapsed()) / 1e9; }

 private:
  QPointer<QObject> kontext_;
  QElapsedTimer seit_;
};

platform::Micros micros(int ms) { return std::chrono::duration_cast<platform::Micros>(std::chrono::milliseconds(ms)); }

// A start counts as a generation: a scheduled firing whose generation has
// passed (stopped, restarted or destroyed) does nothing.
class VirtuelleUhr final : public Uhr {
 public:
  VirtuelleUhr(std::shared_ptr<platform::VirtualClock> uhr, int ms, bool einmal, std::function<void()> ziel)
      : uhr_(std::move(uhr)), ms_(ms), einmal_(einmal), zustand_(std::make_shared<Zustand>()) {
    zustand_->ziel = std::move(ziel);
  }
  ~VirtuelleUhr() override { ++zustand_->generation; }
  void start() override {
    ++zustand_->generation;
    zustand_->aktiv = true;
    planen(zustand_->generation);
  }
  void stop() override {
    ++zustand_->generation;
    zustand_->aktiv = false;
  }
  bool aktiv() const override { return zustand_->aktiv; }
  int intervall_ms() const override { return ms_; }
  void intervall_setzen(int ms) override {
    ms_ = ms;
    if (zustand_->aktiv) start();
  }

 private:
  struct Zustand {
    std::function<void()> ziel;
    unsigned long generation = 0;
    bool aktiv = false;
  };
  void planen(unsigned long generation) {
    std::weak_ptr<Zustand> schwach = zustand_;
    uhr_->schedule_after(micros(ms_), [this, schwach, generation] {
      auto z = schwach.lock();
      if (!z || z->generation != generation) return;
      if (einmal_) {
        z->aktiv = false;
      } else {
        planen(generation);
      }
      auto ziel = z->ziel;
      ziel();
    });
  }
  std::shared_ptr<platform::VirtualClock> uhr_;
  int ms_;
  bool einmal_;
  std::shared_ptr<Zustand> zustand_;
};

class VirtuellesUhrwerk final : public Uhrwerk {
 public:
  explicit VirtuellesUhrwerk(std::shared_ptr<platform::VirtualClock> uhr)
      : uhr_(std::move(uhr)), lebt_(std::make_shared<bool>(true)) {}
  ~VirtuellesUhrwerk() override { *lebt_ = false; }
  std::unique_ptr<Uhr> uhr(int ms, bool einmal, std::function<void()> ziel) override {
    return std::make_unique<VirtuelleUhr>(uhr_, ms, einmal, std::move(ziel));
  }
  void spaeter(int ms, std::function<void()> aufruf) override {
    uhr_->schedule_after(micros(ms), [lebt = lebt_, aufruf = std::move(aufruf)] {
      if (*lebt) aufruf();
    });
  }
  double sekunden() override {
    return std::chrono::duration<double>(uhr_->now()).count();
  }

 private:
  std::shared_ptr<platform::VirtualClock> uhr_;
  std::shared_ptr<bool> lebt_;
};

}  // namespace

std::unique_ptr<Uhrwerk> qt_uhrwerk(QObject& kontext) { return std::make_unique<QtUhrwerk>(kontext); }

std::unique_ptr<Uhrwerk> uhr_uhrwerk(std::shared_ptr<platform::VirtualClock> uhr) {
  return std::make_unique<VirtuellesUhrwerk>(std::move(uhr));
}

}  // namespace quorvel::sprachnotizen_bruecke
