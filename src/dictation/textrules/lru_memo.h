#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <utility>

// A small process-wide memo that keeps the results of the last `Groesse`
// distinct keys; the least recently used goes first. Safe for concurrent
// callers; a value is computed outside the lock.
namespace quorvel::textrules {

template <typename Key, typename Value, std::size_t Groesse>
class LruMemo {
 public:
  Value hole(const Key& key, const std::function<Value()>& berechne) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = eintraege_.begin(); it != eintraege_.end(); ++it) {
        if (it->first != key) continue;
        eintraege_.splice(eintraege_.begin(), eintraege_, it);
        return eintraege_.front().second;
      }
    }
    Value wert = berechne();
    std::lock_guard lock(mutex_);
    eintraege_.emplace_front(key, wert);
    if (eintraege_.size() > Groesse) eintraege_.pop_back();
    return wert;
  }

 private:
  std::mutex mutex_;
  std::list<std::pair<Key, Value>> eintraege_;
};

}  // namespace quorvel::textrules
