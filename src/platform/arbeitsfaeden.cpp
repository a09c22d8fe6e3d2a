#include "platform/arbeitsfaeden.h"

#include <algorithm>
#include <chrono>

namespace quorvel::platform {

Arbeitsfaeden::Griff Arbeitsfaeden::starten(std::function<void()> arbeit) {
  std::lock_guard l(m_);
  ernten_gesperrt();
  auto faden = std::make_shared<Faden>();
  Faden* roh = faden.get();
  faden->faden = std::jthread([this, roh, arbeit = std::move(arbeit)]() mutable {
    {
      // The work and what it holds end before the mark.
      auto eigene = std::move(arbeit);
      eigene();
    }
    {
      std::lock_guard ende(m_);
      roh->laeuft = false;
    }
    ende_cv_.notify_all();
  });
  faeden_.push_back(faden);
  return Griff(std::move(faden));
}

bool Arbeitsfaeden::warten(Micros frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::unique_lock l(m_);
  return ende_cv_.wait_until(l, ende, [this] {
    return std::none_of(faeden_.begin(), faeden_.end(), [](const auto& f) { return f->laeuft.load(); });
  });
}

void Arbeitsfaeden::ernten() {
  std::lock_guard l(m_);
  ernten_gesperrt();
}

void Arbeitsfaeden::ernten_gesperrt() {
  std::erase_if(faeden_, [](const std::shared_ptr<Faden>& f) {
    if (f->laeuft.load() || f->faden.get_id() == std::this_thread::get_id()) return false;
    if (f->faden.joinable()) f->faden.join();
    return true;
  });
}

void Arbeitsfaeden::beenden() {
  for (;;) {
    std::vector<std::shared_ptr<Faden>> alle;
    {
      std::lock_guard l(m_);
      alle = std::move(faeden_);
      faeden_.clear();
    }
    if (alle.empty()) return;
    // Outside the lock: a running thread may still start another one.
    for (auto& f : alle) {
      if (f->faden.joinable()) f->faden.join();
    }
  }
}

}  // namespace quorvel::platform
