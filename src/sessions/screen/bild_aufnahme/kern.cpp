#include "sessions/screen/bild_aufnahme/kern.h"

#include <chrono>
#include <thread>

namespace quorvel::bild_aufnahme {

void Signal::setze() {
  {
    std::lock_guard lock(m_);
    gesetzt_ = true;
  }
  cv_.notify_all();
}

bool Signal::gesetzt() const {
  std::lock_guard lock(m_);
  return gesetzt_;
}

bool Signal::warte(double sekunden) const {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, std::chrono::duration<double>(sekunden), [this] { return gesetzt_; });
}

void Kern::warte(double sekunden, const Signal& halt) {
  if (sekunden <= 0) return;
  if (sekunden <= 0.1) {
    std::this_thread::sleep_for(std::chrono::duration<double>(sekunden));
    return;
  }
  halt.warte(sekunden);
}

}  // namespace quorvel::bild_aufnahme
