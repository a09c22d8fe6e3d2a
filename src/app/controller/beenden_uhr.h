#pragma once

#include <memory>
#include <string_view>

#include "platform/clock.h"

// The stopwatch the quit sequence carries through its steps, so a slow quit
// can be traced to the step that caused it. It never changes the course of
// the quit and never fails.
namespace quorvel::controller {

// Steps that took longer than this many seconds are logged.
inline constexpr double BEENDEN_SCHRITT_LANGSAM_S = 1.0;

class BeendenUhr {
 public:
  explicit BeendenUhr(std::shared_ptr<platform::Clock> uhr = platform::system_clock());

  // Ends the step `name`; the next step is measured from here.
  void marke(std::string_view name) noexcept;

 private:
  std::shared_ptr<platform::Clock> uhr_;
  // The last mark, or the construction; kept in whole ticks, so a step of
  // exactly the limit is not made longer by rounding.
  platform::Micros t_;
};

}  // namespace quorvel::controller
