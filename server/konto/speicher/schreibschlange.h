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

   private:
    friend class Warteschlange;
    // The write's own lock and signal: its answer does not queue behind
    // new writes coming in, nor they behind it.
    std::mutex mutex;
    std::condition_variable fertig;
    bool erledigt = false;
    // The writes of the same group this one wakes once it is woken.
    Auftrag* weiter[2] = {nullptr, nullptr};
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
    {
      std::lock_guard lock(mutex_);
      wartend_.push_back(&a);
      if (eingereiht_) eingereiht_(wartend_.size());
    }
    da_.notify_one();
    Auftrag* weiter[2];
    {
      std::unique_lock lock(a.mutex);
      a.fertig.wait(lock, [&] { return a.erledigt; });
      weiter[0] = a.weiter[0];
      weiter[1] = a.weiter[1];
    }
    // Those cannot leave before this wakes them, so they are still there.
    for (auto* w : weiter)
      if (w) wecken(*w);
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
      // A wake-up costs a system call, and with the group's fifty writes
      // woken one by one here, the next group waited for them. Each write
      // woken wakes two more instead, as in a tree: the writer wakes one.
      for (size_t i = 0; i < gruppe.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
          gruppe[i]->weiter[k] = 2 * i + 1 + k < gruppe.size() ? gruppe[2 * i + 1 + k] : nullptr;
      wecken(*gruppe.front());
      lock.lock();
    }
  }

  // Under the write's lock: a waiter woken early must not leave before
  // its notification, which would touch a condition gone with its frame.
  static void wecken(Auftrag& a) {
    std::lock_guard lock(a.mutex);
    a.erledigt = true;
    a.fertig.notify_one();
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
