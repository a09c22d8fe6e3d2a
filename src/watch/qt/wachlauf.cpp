#include "watch/qt/wachlauf.h"

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>

namespace quorvel::wachlauf {

Wachlauf::~Wachlauf() {
  beenden();
  for (auto& f : nachzuegler_) f.join();
}

void Wachlauf::starten(QCoreApplication& app, const Art& art, std::function<void()> schlag,
                       std::function<void()> pruefen) {
  auto* timer = new QTimer(&app);
  timer->setObjectName(QString::fromUtf8(art.timer_name));
  timer->setInterval(art.takt_ms);
  QObject::connect(timer, &QTimer::timeout, std::move(schlag));
  timer->start();
  timer_ = timer;
  {
    std::lock_guard lock(schlaf_lock_);
    faden_ende_ = false;
  }
  faden_ = std::jthread([this, abstand = art.pruef_abstand, pruefen = std::move(pruefen)](std::stop_token stop) {
    laufen(stop, abstand, pruefen);
  });
  pthread_setname_np(faden_.native_handle(), art.faden_name);
}

void Wachlauf::laufen(std::stop_token stop, std::chrono::milliseconds abstand, std::function<void()> pruefen) {
  while (true) {
    {
      std::unique_lock lock(schlaf_lock_);
      schlaf_.wait_for(lock, stop, abstand, [] { return false; });
    }
    if (stop.stop_requested()) break;
    pruefen();
    {
      std::lock_guard lock(zaehl_lock_);
      ++pruefungen_;
    }
    geprueft_.notify_all();
  }
  {
    std::lock_guard lock(schlaf_lock_);
    faden_ende_ = true;
  }
  schlaf_.notify_all();
}

void Wachlauf::beenden() noexcept {
  try {
    if (faden_.joinable()) {
      faden_.request_stop();
      schlaf_.notify_all();
      if (faden_.get_id() == std::this_thread::get_id()) {
        nachzuegler_.push_back(std::move(faden_));
      } else {
        std::unique_lock lock(schlaf_lock_);
        bool geendet = schlaf_.wait_for(lock, std::chrono::seconds(2), [this] { return faden_ende_; });
        lock.unlock();
        if (geendet) {
          faden_.join();
        } else {
          nachzuegler_.push_back(std::move(faden_));
        }
      }
    }
    delete std::exchange(timer_, nullptr);
  } catch (...) {
  }
}

long long Wachlauf::pruefungen() const {
  std::lock_guard lock(zaehl_lock_);
  return pruefungen_;
}

void Wachlauf::warte_auf_pruefung(long long nach) const {
  std::unique_lock lock(zaehl_lock_);
  geprueft_.wait(lock, [&] { return pruefungen_ > nach; });
}

}  // namespace quorvel::wachlauf
