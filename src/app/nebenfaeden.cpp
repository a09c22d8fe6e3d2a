#include "app/nebenfaeden.h"

#include <pthread.h>

#include <system_error>

#include "app/app_log.h"

namespace quorvel::start {

void Nebenfaeden::starten(const std::string& name, std::function<void()> arbeit) {
  std::list<std::shared_ptr<Faden>> fertige;
  std::lock_guard lock(sperre_);
  if (scheitert_) {
    scheitert_ = false;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  }
  for (auto it = faeden_.begin(); it != faeden_.end();) {
    if ((*it)->fertig.load()) {
      fertige.push_back(*it);
      it = faeden_.erase(it);
    } else {
      ++it;
    }
  }
  auto f = std::make_shared<Faden>();
  Faden* roh = f.get();
  f->faden = std::jthread([roh, name, arbeit = std::move(arbeit)] {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      arbeit();
    } catch (...) {
      log_internal(name, std::current_exception());
    }
    roh->fertig.store(true);
  });
  faeden_.push_back(std::move(f));
  // `fertige` joins the finished threads as it goes.
}

void Nebenfaeden::alle_beenden() noexcept {
  std::list<std::shared_ptr<Faden>> alle;
  {
    std::lock_guard lock(sperre_);
    alle.swap(faeden_);
  }
  for (auto& f : alle) {
    if (f->faden.joinable() && f->faden.get_id() != std::this_thread::get_id()) f->faden.join();
  }
}

}  // namespace quorvel::start
