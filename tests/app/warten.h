#pragma once

#include <chrono>
#include <thread>

namespace quorvel::testing {

// Waits for another thread to reach a state; the bound only stops a broken
// program from hanging the run.
template <class Bedingung>
bool warte_bis(Bedingung bedingung) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace quorvel::testing
