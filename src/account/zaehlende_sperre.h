#pragma once

#include <mutex>

namespace quorvel::account {

// A re-entrant lock that counts how deep the calling thread holds it, so a
// path can check the lock order before it sends or blocks. Each `Art` has a
// counter of its own.
template <class Art>
class ZaehlendeSperre {
 public:
  void lock() {
    m_.lock();
    ++tiefe_;
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    ++tiefe_;
    return true;
  }
  void unlock() {
    --tiefe_;
    m_.unlock();
  }
  // How often the calling thread holds the lock now.
  static int tiefe() noexcept { return tiefe_; }

 private:
  std::recursive_mutex m_;
  static inline thread_local int tiefe_ = 0;
};

}  // namespace quorvel::account
