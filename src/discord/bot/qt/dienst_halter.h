#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// The voice bot service behind the window, made on the first job that needs
// it and kept for the bridge's life. Standard library only.
namespace quorvel::discord_bot::bruecke {

// A job reached for a service that was never made before the bridge closed.
class Geschlossen : public std::runtime_error {
 public:
  Geschlossen() : std::runtime_error("geschlossen") {}
};

template <class Dienst>
class DienstHalter {
 public:
  using Fabrik = std::function<std::shared_ptr<Dienst>()>;
  explicit DienstHalter(Fabrik fabrik) : fabrik_(std::move(fabrik)) {}

  // On a worker. The factory runs under the lock, so jobs that start
  // together wait for the one creation and all get the same service; a
  // failed creation raises its failure and the next call tries again.
  // Geschlossen once closed without a service.
  std::shared_ptr<Dienst> holen() {
    std::lock_guard lock(sperre_);
    if (!dienst_) {
      if (geschlossen_.load()) throw Geschlossen();
      dienst_ = fabrik_();
    }
    return dienst_;
  }

  // Marks the holder closed and hands back the service made so far. Set
  // before the lock is taken: a worker that makes one in between is seen
  // here, one that comes later finds the holder closed and makes none.
  std::shared_ptr<Dienst> schliessen() {
    geschlossen_.store(true);
    std::lock_guard lock(sperre_);
    return dienst_;
  }

 private:
  Fabrik fabrik_;
  std::mutex sperre_;
  std::shared_ptr<Dienst> dienst_;
  std::atomic<bool> geschlossen_{false};
};

}  // namespace quorvel::discord_bot::bruecke
