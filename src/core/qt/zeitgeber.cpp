#include "core/qt/zeitgeber.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include "platform/backend.h"
#include "platform/clock.h"

namespace quorvel::zeitgeber {
namespace {

class QtTakt final : public Takt {
 public:
  QtTakt(QObject& kontext, int ms, bool wiederholend, std::function<void()> bei_ablauf)
      : timer_(new QTimer(&kontext)), ms_(ms) {
    timer_->setInterval(ms);
    timer_->setSingleShot(!wiederholend);
    QObject::connect(timer_, &QTimer::timeout, timer_, std::move(bei_ablauf));
  }
  ~QtTakt() override { delete timer_.data(); }
  // The context may have taken its children already.
  void start() override {
    if (timer_) timer_->start();
  }
  void stop() override {
    if (timer_) timer_->stop();
  }
  bool aktiv() const override { return timer_ && timer_->isActive(); }
  int intervall_ms() const override { return timer_ ? timer_->interval() : ms_; }
  void intervall_setzen(int ms) override {
    ms_ = ms;
    if (timer_) timer_->setInterval(ms);
  }

 private:
  QPointer<QTimer> timer_;
  int ms_;
};

class QtZeitgeber final : public Zeitgeber {
 public:
  explicit QtZeitgeber(QObject& kontext) : kontext_(&kontext) {}
  std::unique_ptr<Takt> takt(int ms, bool wiederholend, std::function<void()> bei_ablauf) override {
    return std::make_unique<QtTakt>(*kontext_, ms, wiederholend, std::move(bei_ablauf));
  }
  // A factory may outlive its context at the very end; then nothing is due.
  void spaeter(int ms, std::function<void()> aufruf) override {
    if (kontext_) QTimer::singleShot(ms, kontext_.data(), std::move(aufruf));
  }

 private:
  QPointer<QObject> kontext_;
};

// A start arms the clock with the current generation; stop, a new start and
// destruction move the generation on, so an armed moment of the past finds
// nothing to do.
class UhrTakt final : public Takt, public std::enable_shared_from_this<UhrTakt> {
 public:
  UhrTakt(std::shared_ptr<platform::VirtualClock> uhr, int ms, bool wiederholend, std::function<void()> bei_ablauf)
      : uhr_(std::move(uhr)), ms_(ms), wiederholend_(wiederholend), bei_ablauf_(std::move(bei_ablauf)) {}
  void start() override {
    aktiv_ = true;
    armieren(++generation_);
  }
  void stop() override {
    aktiv_ = false;
    ++generation_;
  }
  bool aktiv() const override { return aktiv_; }
  int intervall_ms() const override { return ms_; }
  void intervall_setzen(int ms) override {
    ms_ = ms;
    if (aktiv_) start();
  }

 private:
  void armieren(int generation) {
    std::weak_ptr<UhrTakt> schwach = shared_from_this();
    uhr_->schedule_after(std::chrono::milliseconds(ms_), [schwach, generation] {
      auto ich = schwach.lock();
      if (!ich || ich->generation_ != generation) return;
      if (ich->wiederholend_) {
        ich->armieren(generation);
      } else {
        ich->aktiv_ = false;
      }
      ich->bei_ablauf_();
    });
  }

  std::shared_ptr<platform::VirtualClock> uhr_;
  std::atomic<int> ms_;
  bool wiederholend_;
  std::function<void()> bei_ablauf_;
  std::atomic<int> generation_{0};
  std::atomic<bool> aktiv_{false};
};

// The shared state outlives the handle handed out, so the clock's armed
// call can find out that the timer is gone.
class UhrTaktGriff final : public Takt {
 public:
  explicit UhrTaktGriff(std::shared_ptr<UhrTakt> takt) : takt_(std::move(takt)) {}
  ~UhrTaktGriff() override { takt_->stop(); }
  void start() override { takt_->start(); }
  void stop() override { takt_->stop(); }
  bool aktiv() const override { return takt_->aktiv(); }
  int intervall_ms() const override { return takt_->intervall_ms(); }
  void intervall_setzen(int ms) override { takt_->intervall_setzen(ms); }

 private:
  std::shared_ptr<UhrTakt> takt_;
};

class UhrZeitgeber final : public Zeitgeber {
 public:
  explicit UhrZeitgeber(std::shared_ptr<platform::VirtualClock> uhr) : uhr_(std::move(uhr)) {}
  std::unique_ptr<Takt> takt(int ms, bool wiederholend, std::function<void()> bei_ablauf) override {
    return std::make_unique<UhrTaktGriff>(std::make_shared<UhrTakt>(uhr_, ms, wiederholend, std::move(bei_ablauf)));
  }
  double sekunden() override { return uhr_->seconds(); }
  void spaeter(int ms, std::function<void()> aufruf) override {
    std::weak_ptr<bool> schwach = lebt_;
    uhr_->schedule_after(std::chrono::milliseconds(ms), [schwach, aufruf = std::move(aufruf)] {
      if (schwach.lock()) aufruf();
    });
  }

 private:
  std::shared_ptr<platform::VirtualClock> uhr_;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace

double Zeitgeber::sekunden() { return platform::clock()->seconds(); }

std::unique_ptr<Zeitgeber> qt_zeitgeber(QObject& kontext) { return std::make_unique<QtZeitgeber>(kontext); }

std::unique_ptr<Zeitgeber> uhr_zeitgeber(std::shared_ptr<platform::VirtualClock> uhr) {
  return std::make_unique<UhrZeitgeber>(std::move(uhr));
}

}  // namespace quorvel::zeitgeber
