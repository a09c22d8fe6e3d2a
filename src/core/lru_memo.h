#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <utility>

// A small process-wide memo that keeps the results of the last `Groesse`
// distinct keys; the least recently used goes first. Safe for concurrent
// callers; a value is computed outside the lock.
namespace quorvel {

template <typename Key, typename Value, std::size_t Groesse>
class LruMemo {
 public:
  Value hole(const Key& key, const std::function<Value()>& berechne) {
    {
      std::lock_guard lock(mutex_);
      if (const Value* wert = nach_vorn(key)) return *wert;
    }
    Value wert = berechne();
    std::lock_guard lock(mutex_);
    // Another caller may have stored the same key meanwhile: one entry per key.
    if (const Value* gespeichert = nach_vorn(key)) return *gespeichert;
    eintraege_.emplace_front(key, wert);
    if (eintraege_.size() > Groesse) eintraege_.pop_back();
    return wert;
  }

  void leeren() {
    std::lock_guard lock(mutex_);
    eintraege_.clear();
  }

 private:
  // The entry of `key` moved to the front, or none; the caller holds the lock.
  const Value* nach_vorn(const Key& key) {
    for (auto it = eintraege_.begin(); it != eintraege_.end(); ++it) {
      if (it->first != key) continue;
      eintraege_.splice(eintraege_.begin(), eintraege_, it);
      return &eintraege_.front().second;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::list<std::pair<Key, Value>> eintraege_;
};

}  // namespace quorvel
