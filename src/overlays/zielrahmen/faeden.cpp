#include "overlays/zielrahmen/faeden.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

#include "overlays/zielrahmen/bindungen.h"

namespace quorvel::zielrahmen::intern {

void Faeden::starten(const std::string& name, std::function<void()> koerper) {
  std::unique_lock lock(lock_);
  ernten(lock);
  Faden& neu = faeden_.emplace_back();
  try {
    neu.faden = std::thread([this, &neu, name, koerper = std::move(koerper)] {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      try {
        koerper();
      } catch (...) {
        log(name + ": Ausfall");
      }
      std::lock_guard ende(lock_);
      neu.fertig = true;
      ende_.notify_all();
    });
  } catch (...) {
    faeden_.pop_back();
    throw;
  }
}

void Faeden::ernten(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> fertige;
  for (auto it = faeden_.begin(); it != faeden_.end();) {
    if (!it->fertig) {
      ++it;
      continue;
    }
    fertige.push_back(std::move(it->faden));
    it = faeden_.erase(it);
  }
  // An ended thread may still be leaving its body, which takes this lock.
  lock.unlock();
  for (std::thread& f : fertige)
    if (f.joinable()) f.join();
  lock.lock();
}

bool Faeden::beenden(std::chrono::milliseconds frist) {
  std::unique_lock lock(lock_);
  const bool alle = ende_.wait_for(lock, frist, [&] {
    return std::all_of(faeden_.begin(), faeden_.end(), [](const Faden& f) { return f.fertig; });
  });
  ernten(lock);
  if (!alle) {
    // Their entries stay: a let-go thread still marks its own as ended.
    for (Faden& f : faeden_)
      if (f.faden.joinable()) f.faden.detach();
    log("Rahmenfaeden: beim Beenden nicht rechtzeitig fertig");
  }
  return alle;
}

Faeden& faeden() {
  static auto* f = new Faeden;  // lives as long as the process, as the threads may
  return *f;
}

}  // namespace quorvel::zielrahmen::intern
