#include "records/diktat_journal/faeden.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

namespace quorvel::diktat_journal {

Faeden::~Faeden() {
  std::list<std::shared_ptr<Faden>> alle;
  {
    std::lock_guard lock(_m);
    _zu = true;
    alle.swap(_faeden);
  }
  for (auto& f : alle) f->faden.request_stop();
  for (auto& f : alle) {
    if (f->faden.joinable() && f->faden.get_id() != std::this_thread::get_id()) f->faden.join();
  }
}

// Joins the ended threads outside the lock, so a thread that ends while we
// join never waits for us.
void Faeden::ernten(std::unique_lock<std::mutex>& lock) {
  std::list<std::shared_ptr<Faden>> fertige;
  for (auto it = _faeden.begin(); it != _faeden.end();) {
    if ((*it)->fertig && (*it)->faden.get_id() != std::this_thread::get_id()) {
      fertige.push_back(*it);
      it = _faeden.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
  for (auto& f : fertige) {
    if (f->faden.joinable()) f->faden.join();
  }
  lock.lock();
}

bool Faeden::starten(std::function<void(std::stop_token)> arbeit, const char* name) {
  std::unique_lock lock(_m);
  ernten(lock);
  if (_zu) return false;
  auto f = std::make_shared<Faden>();
  try {
    f->faden = std::jthread([this, f, arbeit = std::move(arbeit)](std::stop_token stop) {
      try {
        arbeit(stop);
      } catch (...) {
        // Each body reports its own failures; none may end the process.
      }
      std::lock_guard fertig_lock(_m);
      f->fertig = true;
      _cv.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  if (name != nullptr) pthread_setname_np(f->faden.native_handle(), name);
  _faeden.push_back(std::move(f));
  return true;
}

bool Faeden::beenden(double frist_s) {
  std::unique_lock lock(_m);
  _zu = true;
  for (auto& f : _faeden) f->faden.request_stop();
  return warten(lock, frist_s);
}

bool Faeden::abwarten(double frist_s) {
  std::unique_lock lock(_m);
  return warten(lock, frist_s);
}

bool Faeden::warten(std::unique_lock<std::mutex>& lock, double frist_s) {
  auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(frist_s > 0 ? frist_s : 0.0);
  bool alle = _cv.wait_until(lock, bis, [this] {
    for (auto& f : _faeden) {
      if (!f->fertig && f->faden.get_id() != std::this_thread::get_id()) return false;
    }
    return true;
  });
  ernten(lock);
  return alle;
}

}  // namespace quorvel::diktat_journal
