#include "sessions/qt/werkstatt.h"

#include <pthread.h>

#include <chrono>

#include "core/logging.h"

namespace quorvel::ui_qml::sitzung_werkstatt {

void Werkstatt::los(const std::string& name, std::function<void()> arbeit) {
  std::list<Faden> fertige;
  std::lock_guard lock(m_);
  for (auto it = faeden_.begin(); it != faeden_.end();) {
    auto naechster = std::next(it);
    if (it->fertig->load()) fertige.splice(fertige.end(), faeden_, it);
    it = naechster;
  }
  ++laufend_;
  auto fertig = std::make_shared<std::atomic<bool>>(false);
  // A worker left behind at the end keeps the workshop it reports to.
  faeden_.push_back({fertig, std::jthread([self = shared_from_this(), name, fertig,
                                          arbeit = std::move(arbeit)] {
                       const std::string kurz = name.substr(0, 15);
                       pthread_setname_np(pthread_self(), kurz.c_str());
                       arbeit();
                       std::lock_guard l(self->m_);
                       --self->laufend_;
                       fertig->store(true);
                       self->cv_.notify_all();
                     })});
  // `fertige` joins its threads here, which have left their work already.
}

void Werkstatt::ende(double frist_s) {
  std::unique_lock lock(m_);
  const bool fertig = cv_.wait_for(lock, std::chrono::duration<double>(frist_s), [&] { return laufend_ == 0; });
  auto alle = std::move(faeden_);
  lock.unlock();
  for (auto& f : alle) {
    if (f.fertig->load()) {
      f.t.join();
    } else {
      f.t.request_stop();
      f.t.detach();
    }
  }
  if (!fertig) logging::get(kanal_).warning("{}: Arbeiter beim Ende noch nicht fertig", wer_);
}

int Werkstatt::laufend() const {
  std::lock_guard lock(m_);
  return laufend_;
}

}  // namespace quorvel::ui_qml::sitzung_werkstatt
