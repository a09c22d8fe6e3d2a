#include "sessions/sitzung/schreiber.h"

#include <pthread.h>

#include "core/logging.h"
#include "platform/clock.h"

namespace quorvel::sitzung {

Schreiber::Schreiber(std::vector<Spur*> spuren, std::int64_t grenze, TaktHaken haken, WachHaken wach,
                     std::shared_ptr<platform::Clock> uhr)
    : takt_(std::move(spuren), grenze,
            [this, h = std::move(haken)]() mutable {
              h.wach_pflegen = [this] { wach_pflegen(); };
              return std::move(h);
            }()),
      wach_(std::move(wach)),
      uhr_(uhr ? std::move(uhr) : platform::system_clock()) {}

Schreiber::~Schreiber() {
  halt();
  std::lock_guard j(join_lock_);
  if (faden_.joinable()) faden_.join();
}

void Schreiber::start() {
  std::lock_guard j(join_lock_);
  if (faden_.joinable() || beendet_) throw std::logic_error("laeuft schon");
  faden_ = std::jthread([this] {
    faden_id_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "sitzung-schreib");
    lauf();
    std::lock_guard l(m_);
    beendet_ = true;
    cv_.notify_all();
  });
}

void Schreiber::halt() noexcept {
  std::lock_guard l(m_);
  halt_ = true;
  cv_.notify_all();
}

bool Schreiber::warte(std::chrono::milliseconds frist) {
  if (auf_dem_faden()) return beendet_;
  std::unique_lock j(join_lock_);
  if (!faden_.joinable()) return true;
  {
    std::unique_lock l(m_);
    cv_.wait_for(l, frist, [this] { return beendet_.load(); });
  }
  if (!beendet_) return false;
  faden_.join();
  return true;
}

void Schreiber::wach_pflegen() {
  if (!wach_.soll || !wach_.wach) return;
  const bool soll = wach_.soll() && !halt_;
  if (soll == wach_an_) return;
  wach_an_ = soll;
  // A refusal is not repeated until the wish changes.
  try {
    wach_.wach(soll);
  } catch (...) {
  }
}

void Schreiber::lauf() {
  try {
    const auto takt = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(SCHREIB_TAKT_S));
    while (true) {
      {
        std::unique_lock l(m_);
        if (uhr_->wait_for(cv_, l, takt, [this] { return halt_.load(); })) break;
      }
      if (!takt_.pass()) break;
    }
  } catch (...) {
    logging::get("sitzung").error("Sicherungsfaden abgebrochen");
  }
  if (wach_an_ && wach_.wach) {
    wach_an_ = false;
    try {
      wach_.wach(false);
    } catch (...) {
    }
  }
}

}  // namespace quorvel::sitzung
