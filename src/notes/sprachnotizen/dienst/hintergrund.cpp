#include "notes/sprachnotizen/dienst/hintergrund.h"
#include "core/fadennamen.h"


#include <chrono>
#include <exception>

namespace quorvel::sprachnotizen::dienst {

Hintergrund::Hintergrund(Absturz bei_absturz) : bei_absturz_(std::move(bei_absturz)) {}

Hintergrund::~Hintergrund() {
  std::list<Job> rest;
  {
    std::lock_guard l(lock_);
    zu_ = true;
    rest.splice(rest.end(), jobs_);
  }
  for (auto& j : rest) j.faden.request_stop();
  // jthreads join as the lists go.
  rest.clear();
}

void Hintergrund::aufraeumen_locked() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->fertig) {
      // It marked itself done under this lock and released it: what is left
      // is its return, so the join is short.
      it->faden.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Hintergrund::starten(const std::string& job, std::function<void(std::stop_token)> arbeit) {
  std::lock_guard l(lock_);
  if (zu_) return false;
  aufraeumen_locked();
  auto& j = jobs_.emplace_back();
  j.name = "sprachnotizen-" + job;
  Job* eintrag = &j;
  j.faden = std::jthread([this, eintrag, arbeit = std::move(arbeit)](std::stop_token halt) {
    fadennamen::benennen(eintrag->name);
    try {
      arbeit(halt);
    } catch (const std::exception& e) {
      if (bei_absturz_) bei_absturz_(eintrag->name, e.what());
    } catch (...) {
      if (bei_absturz_) bei_absturz_(eintrag->name, "unbekannter Fehler");
    }
    std::lock_guard ende(lock_);
    eintrag->fertig = true;
    ende_.notify_all();
  });
  return true;
}

std::vector<std::string> Hintergrund::laufende() const {
  std::lock_guard l(lock_);
  std::vector<std::string> namen;
  for (const auto& j : jobs_) {
    if (!j.fertig) namen.push_back(j.name);
  }
  return namen;
}

bool Hintergrund::schliessen(double frist_s) {
  std::unique_lock l(lock_);
  zu_ = true;
  for (auto& j : jobs_) j.faden.request_stop();
  const auto alle_fertig = [&] {
    for (const auto& j : jobs_) {
      if (!j.fertig) return false;
    }
    return true;
  };
  if (frist_s > 0) ende_.wait_for(l, std::chrono::duration<double>(frist_s), alle_fertig);
  return alle_fertig();
}

}  // namespace quorvel::sprachnotizen::dienst
