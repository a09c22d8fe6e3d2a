#include "notes/bruecke/arbeiter.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/logging.h"

namespace quorvel::sprachnotizen_bruecke {

struct Arbeiter::Zustand {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> warteschlange;
  bool zu = false;
  bool fertig = false;
  std::thread faden;
};

namespace {

void laufen(const std::shared_ptr<Arbeiter::Zustand>& z, const std::string& name) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock l(z->m);
      z->cv.wait(l, [&] { return z->zu || !z->warteschlange.empty(); });
      if (z->zu) break;
      job = std::move(z->warteschlange.front());
      z->warteschlange.pop_front();
    }
    try {
      job();
    } catch (...) {
      logging::get("quorvel.sprachnotizen").log(logging::Level::Error,
                                                "[sprachnotizen] Auftrag ohne Abschluss auf " + name);
    }
  }
  const std::lock_guard l(z->m);
  z->fertig = true;
  z->cv.notify_all();
}

}  // namespace

Arbeiter::Arbeiter(std::string name) : name_(std::move(name)), z_(std::make_shared<Zustand>()) {
  z_->faden = std::thread([z = z_, name = name_] {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    laufen(z, name);
  });
}

Arbeiter::~Arbeiter() {
  herunterfahren();
  if (!beenden(ENDE_FRIST) && z_->faden.joinable()) z_->faden.detach();
}

bool Arbeiter::submit(std::function<void()> job) {
  const std::lock_guard l(z_->m);
  if (z_->zu) return false;
  z_->warteschlange.push_back(std::move(job));
  z_->cv.notify_one();
  return true;
}

void Arbeiter::herunterfahren() noexcept {
  std::deque<std::function<void()>> verworfen;
  {
    const std::lock_guard l(z_->m);
    z_->zu = true;
    verworfen.swap(z_->warteschlange);
    z_->cv.notify_all();
  }
  // Dropped jobs release what they hold outside the lock.
}

bool Arbeiter::beenden(std::chrono::milliseconds frist) noexcept {
  {
    std::unique_lock l(z_->m);
    if (!z_->cv.wait_for(l, frist, [&] { return z_->fertig; })) return false;
  }
  if (z_->faden.joinable() && z_->faden.get_id() != std::this_thread::get_id()) z_->faden.join();
  return true;
}

}  // namespace quorvel::sprachnotizen_bruecke
