#pragma once

#include <mutex>
#include <utility>

// A service the stage gets from a neighbour that registers it at start (or a
// test): set and read from any thread, each reader working on its own copy.
namespace quorvel::nachbearbeitung_modell {

template <typename T>
class Steckplatz {
 public:
  void setze(T wert) {
    const std::lock_guard lock(mutex_);
    wert_ = std::move(wert);
  }
  T lies() const {
    const std::lock_guard lock(mutex_);
    return wert_;
  }

 private:
  mutable std::mutex mutex_;
  T wert_{};
};

}  // namespace quorvel::nachbearbeitung_modell
