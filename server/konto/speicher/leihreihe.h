#pragma once

// Connections lent to one user at a time, at most a given number open,
// handed out in the order they were asked for. May include only the
// standard library.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel::konto::speicher {

// A connection given back goes to the one waiting longest, not to whoever
// asks next while that waiter has yet to run: under load, that left some
// requests waiting again and again.
template <class T>
class Leihreihe {
 public:
  explicit Leihreihe(std::size_t hoechstens) : hoechstens_(hoechstens) {}
  Leihreihe(const Leihreihe&) = delete;
  Leihreihe& operator=(const Leihreihe&) = delete;

  // An idle connection, or none with a place kept for the caller to open
  // one in (given back or freed with platz_frei() later). Waits its turn
  // while every place is taken.
  std::unique_ptr<T> nehmen() {
    std::unique_lock lock(mutex_);
    std::unique_ptr<T> v;
    if (wartend_.empty() && !ruhend_.empty()) {
      v = std::move(ruhend_.back());
      ruhend_.pop_back();
    } else if (wartend_.empty() && offen_ < hoechstens_) {
      ++offen_;
    } else {
      Wartend w;
      wartend_.push_back(&w);
      w.dran.wait(lock, [&] { return w.bedient; });
      v = std::move(w.verbindung);
    }
    return v;
  }

  void zurueckgeben(std::unique_ptr<T> v) {
    std::lock_guard lock(mutex_);
    if (wartend_.empty()) {
      ruhend_.push_back(std::move(v));
      return;
    }
    bedienen(std::move(v));
  }

  // A lent connection, or a kept place, is gone: the place passes to the
  // one waiting longest, who opens a connection in it.
  void platz_frei() {
    std::lock_guard lock(mutex_);
    if (wartend_.empty()) {
      --offen_;
      return;
    }
    bedienen(nullptr);
  }

 private:
  struct Wartend {
    std::condition_variable dran;
    bool bedient = false;
    std::unique_ptr<T> verbindung;
  };

  // Under the lock, which the waiter needs to leave: it cannot be gone
  // before its notification.
  void bedienen(std::unique_ptr<T> v) {
    Wartend* w = wartend_.front();
    wartend_.pop_front();
    w->verbindung = std::move(v);
    w->bedient = true;
    w->dran.notify_one();
  }

  const std::size_t hoechstens_;
  std::mutex mutex_;
  std::deque<Wartend*> wartend_;
  std::vector<std::unique_ptr<T>> ruhend_;
  std::size_t offen_ = 0;
};

}  // namespace quorvel::konto::speicher
