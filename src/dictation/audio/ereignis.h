#pragma once

#include <chrono>
#include <optional>

#include "platform/clock.h"
#include "platform/uhr_ereignis.h"

// A manual-reset event on the machine's clock: stays set until cleared,
// wakes every waiter.
namespace quorvel::audio {

class Ereignis : public platform::UhrEreignis {
 public:
  Ereignis() : UhrEreignis(*platform::system_clock()) {}
  // True when set within `sekunden` (none: without limit).
  bool warten(std::optional<double> sekunden) {
    if (!sekunden) {
      UhrEreignis::warten();
      return true;
    }
    return UhrEreignis::warten(std::chrono::ceil<platform::Micros>(std::chrono::duration<double>(*sekunden)));
  }
  // The same on `uhr`, for waits whose bound a test runs on the virtual clock.
  bool warten(double sekunden, platform::Clock& uhr) {
    return UhrEreignis::warten(std::chrono::ceil<platform::Micros>(std::chrono::duration<double>(sekunden)), uhr);
  }
};

}  // namespace quorvel::audio
