#include "app/fenster/arbeiterpool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <thread>
#include <vector>

#include "core/logging.h"

namespace quorvel::fenster {

namespace {

struct Arbeiter {
  std::thread faden;
  std::stop_source stopp;
  std::string art;
  bool fertig = false;
};

}  // namespace

// Shared with every worker, so a worker let go at quit still finds its
// entry when it ends.
struct Arbeiterpool::Zustand {
  std::mutex m;
  std::condition_variable ende;
  std::map<std::string, int> grenzen;
  std::map<std::string, int> laufend;
  std::list<Arbeiter> arbeiter;
  bool zu = false;

  // Joins the workers that ended; takes and gives back the lock, as an
  // ended worker may still be leaving its body.
  void ernten(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> fertige;
    for (auto it = arbeiter.begin(); it != arbeiter.end();) {
      if (!it->fertig) {
        ++it;
        continue;
      }
      fertige.push_back(std::move(it->faden));
      it = arbeiter.erase(it);
    }
    lock.unlock();
    for (std::thread& f : fertige)
      if (f.joinable()) f.join();
    lock.lock();
  }
};

Arbeiterpool::Arbeiterpool(std::map<std::string, int> grenzen) : z_(std::make_shared<Zustand>()) {
  z_->grenzen = std::move(grenzen);
}

Arbeiterpool::~Arbeiterpool() { beenden(std::chrono::milliseconds(0)); }

bool Arbeiterpool::starten(const std::string& art, std::function<void(std::stop_token)> arbeit) {
  return starten(z_, art, std::move(arbeit));
}

Arbeiterpool::Starter Arbeiterpool::starter() const {
  return [z = z_](const std::string& art, std::function<void(std::stop_token)> arbeit) {
    return starten(z, art, std::move(arbeit));
  };
}

bool Arbeiterpool::starten(const std::shared_ptr<Zustand>& zustand, const std::string& art,
                           std::function<void(std::stop_token)> arbeit) {
  std::unique_lock lock(zustand->m);
  zustand->ernten(lock);
  if (zustand->zu) return false;
  const auto grenze = zustand->grenzen.find(art);
  if (zustand->laufend[art] >= (grenze == zustand->grenzen.end() ? 1 : grenze->second)) return false;
  Arbeiter& neu = zustand->arbeiter.emplace_back();
  neu.art = art;
  try {
    neu.faden = std::thread([z = zustand, &neu, art, arbeit = std::move(arbeit), stopp = neu.stopp.get_token()] {
      pthread_setname_np(pthread_self(), art.substr(0, 15).c_str());
      try {
        arbeit(stopp);
      } catch (...) {
        logging::get("ui_qml.backend").warning("Hintergrundarbeit {}: Ausfall", art);
      }
      std::lock_guard ende(z->m);
      neu.fertig = true;
      --z->laufend[art];
      z->ende.notify_all();
    });
  } catch (...) {
    zustand->arbeiter.pop_back();
    return false;
  }
  ++zustand->laufend[art];
  return true;
}

bool Arbeiterpool::beenden(std::chrono::milliseconds frist) {
  std::unique_lock lock(z_->m);
  z_->zu = true;
  for (Arbeiter& a : z_->arbeiter) a.stopp.request_stop();
  const bool alle = z_->ende.wait_for(lock, frist, [&] {
    return std::all_of(z_->arbeiter.begin(), z_->arbeiter.end(), [](const Arbeiter& a) { return a.fertig; });
  });
  z_->ernten(lock);
  if (!alle) {
    // Their entries stay: a let-go worker still marks its own as ended.
    for (Arbeiter& a : z_->arbeiter)
      if (a.faden.joinable()) a.faden.detach();
    logging::get("ui_qml.backend").warning("Hintergrundarbeit: beim Beenden nicht rechtzeitig fertig");
  }
  return alle;
}

int Arbeiterpool::laufend(const std::string& art) const {
  std::lock_guard lock(z_->m);
  const auto it = z_->laufend.find(art);
  return it == z_->laufend.end() ? 0 : it->second;
}

int Arbeiterpool::laufend() const {
  std::lock_guard lock(z_->m);
  int summe = 0;
  for (const auto& [art, zahl] : z_->laufend) summe += zahl;
  return summe;
}

}  // namespace quorvel::fenster
