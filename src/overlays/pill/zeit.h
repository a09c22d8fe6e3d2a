#pragma once

#include <functional>
#include <memory>

class QObject;

// The pill's one clock: every stamp of the pill is wall-clock seconds from
// here (0.0 means "not set"), and its delayed one-shot steps are scheduled
// here too, so tests drive both from one virtual clock.
namespace quorvel::ui::pill {

class Zeit {
 public:
  virtual ~Zeit() = default;
  // Wall-clock seconds since the epoch.
  virtual double jetzt() = 0;
  // Runs `schritt` once after `ms` milliseconds on the interface thread,
  // unless `ziel` is gone by then.
  virtual void einmal(int ms, QObject* ziel, std::function<void()> schritt) = 0;
};

// The system's wall clock and Qt single-shot timers.
std::shared_ptr<Zeit> programm_zeit();

}  // namespace quorvel::ui::pill
