#include "sessions/screen/dd_teilen/dd_teilen.h"

#include <chrono>
#include <cmath>

#include "platform/clock.h"

namespace quorvel::dd_teilen {

Tor::Tor(std::shared_ptr<platform::Clock> uhr) : uhr_(std::move(uhr)) {}

bool Tor::aufnahme_beginnt(double warte_s) {
  std::unique_lock lock(sperre_);
  ++aufnahmen_;
  bed_.notify_all();
  if (offen_.empty()) return true;
  if (!(warte_s > 0)) return false;
  const auto frist = std::chrono::duration_cast<platform::Micros>(
      std::chrono::duration<double>(std::isfinite(warte_s) ? warte_s : 1e9));
  // The clock's wait keeps one deadline across every wake-up.
  return uhr_->wait_for(bed_, lock, frist, [this] { return offen_.empty(); });
}

void Tor::aufnahme_endet() {
  std::lock_guard lock(sperre_);
  if (aufnahmen_ > 0) --aufnahmen_;
  bed_.notify_all();
}

bool Tor::vorschau_darf() {
  std::lock_guard lock(sperre_);
  return aufnahmen_ == 0;
}

bool Tor::vorschau_offen(std::uint64_t kennung) {
  std::lock_guard lock(sperre_);
  if (aufnahmen_ != 0) return false;
  offen_.insert(kennung);
  return true;
}

void Tor::vorschau_zu(std::uint64_t kennung) {
  std::lock_guard lock(sperre_);
  offen_.erase(kennung);
  bed_.notify_all();
}

Tor& tor() {
  static Tor einziges(platform::system_clock());
  return einziges;
}

}  // namespace quorvel::dd_teilen
