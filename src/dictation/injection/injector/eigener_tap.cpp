#include "dictation/injection/injector/eigener_tap.h"

#include <chrono>

#include "platform/backend.h"

namespace quorvel::injector {

void TapMarker::beginnt() {
  std::lock_guard guard(tap_sperre_);
  ++tap_tiefe_;
  tap_vorbei_ = false;
}

void TapMarker::endet() {
  {
    std::lock_guard guard(tap_sperre_);
    tap_tiefe_ = tap_tiefe_ > 0 ? tap_tiefe_ - 1 : 0;
    if (tap_tiefe_ == 0) tap_vorbei_ = true;
  }
  tap_vorbei_signal_.notify_all();
}

bool TapMarker::laeuft() const {
  std::lock_guard guard(tap_sperre_);
  return !tap_vorbei_;
}

void TapMarker::warte() const {
  std::unique_lock lock(tap_sperre_);
  if (tap_vorbei_) return;
  const auto frist =
      std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(_TAP_FRIST));
  platform::clock()->wait_for(tap_vorbei_signal_, lock, frist, [this] { return tap_vorbei_; });
}

TapMarker& tap_marker() {
  static TapMarker marker;
  return marker;
}

void eigener_tap_beginnt() { tap_marker().beginnt(); }
void eigener_tap_endet() { tap_marker().endet(); }
bool eigener_tap_laeuft() { return tap_marker().laeuft(); }
void warte_eigenen_tap() { tap_marker().warte(); }

}  // namespace quorvel::injector
