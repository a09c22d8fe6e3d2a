#pragma once

#include <chrono>

// The watchdogs' default clock, replaceable in each of them.
namespace quorvel::uhr {

// Monotonic seconds.
inline double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace quorvel::uhr
