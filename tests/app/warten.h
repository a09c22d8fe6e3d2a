#pragma once

#include <QCoreApplication>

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

// Until no worker of a bridge runs (`laufend` counts them) and what they
// posted is applied; a result that starts a further worker, such as an
// answer fetching again, is waited for too.
template <class Laufend>
bool ruhig_bis(Laufend laufend) {
  return warte_bis([&] {
    QCoreApplication::processEvents();
    if (laufend() != 0) return false;
    QCoreApplication::processEvents();
    return laufend() == 0;
  });
}

}  // namespace quorvel::testing
