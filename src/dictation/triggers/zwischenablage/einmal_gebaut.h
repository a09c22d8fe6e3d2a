#pragma once

#include <functional>
#include <memory>
#include <mutex>

// An interface decided once per process (or whenever it is replaced): the
// first caller builds it, a second caller arriving meanwhile waits for that
// build instead of seeing "none", and a failed build is not tried again.
namespace quorvel::zwischenablage {

template <class T>
class EinmalGebaut {
 public:
  std::shared_ptr<T> holen(const std::function<std::shared_ptr<T>()>& bauen) {
    std::lock_guard guard(mutex_);
    if (!gebaut_) {
      gebaut_ = true;
      try {
        wert_ = bauen();
      } catch (...) {
        wert_ = nullptr;
      }
    }
    return wert_;
  }

  void setzen(std::shared_ptr<T> neu) {
    std::lock_guard guard(mutex_);
    wert_ = std::move(neu);
    gebaut_ = true;
  }

 private:
  std::mutex mutex_;
  bool gebaut_ = false;
  std::shared_ptr<T> wert_;
};

}  // namespace quorvel::zwischenablage
