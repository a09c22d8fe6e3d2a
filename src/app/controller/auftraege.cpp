#include "app/controller/auftraege.h"

#include <chrono>

namespace quorvel::controller {

bool Auftraege::Auftrag::warten(platform::Clock& uhr, double sekunden) {
  std::unique_lock lock(sperre_);
  const auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(std::max(0.0, sekunden)));
  return uhr.wait_for(cv_, lock, frist, [this] { return fertig_; });
}

void Auftraege::Auftrag::fertig_melden() {
  {
    std::lock_guard lock(sperre_);
    fertig_ = true;
  }
  cv_.notify_all();
}

std::shared_ptr<Auftraege::Auftrag> Auftraege::starten(std::function<void()> arbeit) {
  std::list<Faden> vorbei;
  std::shared_ptr<Auftrag> auftrag;
  {
    std::lock_guard lock(sperre_);
    if (zu_) return nullptr;
    // Ended jobs are joined here, so the list holds only running ones.
    for (auto it = laufend_.begin(); it != laufend_.end();) {
      std::lock_guard fertig(it->auftrag->sperre_);
      auto naechster = std::next(it);
      if (it->auftrag->fertig_) vorbei.splice(vorbei.end(), laufend_, it);
      it = naechster;
    }
    auftrag = std::make_shared<Auftrag>();
    laufend_.push_back({auftrag, std::thread([auftrag, arbeit = std::move(arbeit)] {
                          try {
                            arbeit();
                          } catch (...) {
                          }
                          auftrag->fertig_melden();
                        })});
  }
  for (auto& f : vorbei) f.faden.join();
  return auftrag;
}

void Auftraege::beenden() {
  std::list<Faden> alle;
  {
    std::lock_guard lock(sperre_);
    zu_ = true;
    alle.swap(laufend_);
  }
  for (auto& f : alle) f.faden.join();
}

}  // namespace quorvel::controller
