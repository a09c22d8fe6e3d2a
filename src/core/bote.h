#pragma once

#include <mutex>

// What a worker reaches an object through when its answer may come after
// the object is gone, never the object itself. The object's destructor
// cuts the go-between first; cutting waits for a call that is running. The
// lock is re-entrant, so a call may reach the go-between again.
namespace quorvel {

template <typename T>
class Bote {
 public:
  explicit Bote(T* ziel) : ziel_(ziel) {}
  Bote(const Bote&) = delete;
  Bote& operator=(const Bote&) = delete;

  // Runs `f` on the object; false when it is gone.
  template <typename F>
  bool senden(F&& f) {
    const std::lock_guard l(m_);
    if (!ziel_) return false;
    f(*ziel_);
    return true;
  }
  // Nothing reaches the object from now on.
  void kappen() {
    const std::lock_guard l(m_);
    ziel_ = nullptr;
  }

 private:
  std::recursive_mutex m_;
  T* ziel_;
};

}  // namespace quorvel
