#pragma once

#include <condition_variable>
#include <mutex>

// The marker between the shortcut listener's own Ctrl taps and the
// injector's modifier checks: while an own tap runs, a held Ctrl is ours,
// not the user's, and the checks wait briefly (never longer than _TAP_FRIST)
// for it to end.
namespace quorvel::injector {

inline constexpr double _TAP_FRIST = 0.3;

class TapMarker {
 public:
  void beginnt();
  void endet();  // never below zero
  bool laeuft() const;
  // Returns at once when no own tap runs, else when it ends or after
  // _TAP_FRIST on the platform's clock.
  void warte() const;

 private:
  mutable std::mutex tap_sperre_;
  mutable std::condition_variable tap_vorbei_signal_;
  int tap_tiefe_ = 0;
  bool tap_vorbei_ = true;
};

// The process's one marker.
TapMarker& tap_marker();

void eigener_tap_beginnt();
void eigener_tap_endet();
bool eigener_tap_laeuft();
void warte_eigenen_tap();

}  // namespace quorvel::injector
