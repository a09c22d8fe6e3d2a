#pragma once

// The queue of a store's writes in front of its one writer thread, which
// runs them in groups. May include only the standard library.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::konto::speicher {

// Writes wait here for the one writer thread. It takes every write that
// is waiting, runs them in one transaction and one sync, and only then
// answers them: under load the sync, not the statements, was what a write
// cost, and a caller must not hear of a write that a power cut could undo.
class Warteschlange {
 public:
  struct Auftrag {
    std::function<void()> arbeit;
    std::exception_ptr fehler;
    bool erledigt = false;
    std::condition_variable fertig;
  };
  using Gruppe = std::vector<Auftrag*>;

  Warteschlange(std::function<void(const Gruppe&)> schreiben, std::function<void(size_t)> eingereiht)
      : schreiben_(std::move(schreiben)), eingereiht_(std::move(eingereiht)), faden_([this] { lauf(); }) {}
  // What still waits is written before the thread ends.
  ~Warteschlange() {
    {
      std::lock_guard lock(mutex_);
      ende_ = true;
    }
    da_.notify_one();
    faden_.join();
  }
  Warteschlange(const Warteschlange&) = delete;
  Warteschlange& operator=(const Warteschlange&) = delete;

  // Returns once the group holding `a` is committed or refused.
  void ausfuehren(Auftrag& a) {
    std::unique_lock lock(mutex_);
    wartend_.push_back(&a);
    if (eingereiht_) eingereiht_(wartend_.size());
    da_.notify_one();
    a.fertig.wait(lock, [&] { return a.erledigt; });
  }

 private:
  void lauf() {
    std::unique_lock lock(mutex_);
    for (;;) {
      da_.wait(lock, [&] { return !wartend_.empty() || ende_; });
      if (wartend_.empty()) return;
      Gruppe gruppe;
      gruppe.swap(wartend_);
      lock.unlock();
      schreiben_(gruppe);
      lock.lock();
      // Under the lock: a waiter woken early must not leave before its
      // notification, which would touch a condition gone with its frame.
      for (auto* a : gruppe) {
        a->erledigt = true;
        a->fertig.notify_one();
      }
    }
  }

  const std::function<void(const Gruppe&)> schreiben_;
  const std::function<void(size_t)> eingereiht_;
  std::mutex mutex_;
  std::condition_variable da_;
  Gruppe wartend_;
  bool ende_ = false;
  std::thread faden_;
};

}  // namespace quorvel::konto::speicher
