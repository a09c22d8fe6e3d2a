#include "dictation/audio/wartbarer_faden.h"

#include <pthread.h>

namespace quorvel::audio {

void WartbarerFaden::starten(std::function<void()> arbeit, const char* name) {
  beenden();
  fertig_.loeschen();
  faden_ = std::jthread([this, arbeit = std::move(arbeit)] {
    try {
      arbeit();
    } catch (...) {
      // The bodies report their own errors; nothing may end the process here.
    }
    fertig_.setzen();
  });
  if (name != nullptr) pthread_setname_np(faden_.native_handle(), name);
}

bool WartbarerFaden::warten(std::optional<double> sekunden) {
  if (!faden_.joinable()) return true;
  return fertig_.warten(sekunden);
}

void WartbarerFaden::beenden() {
  if (faden_.joinable() && faden_.get_id() != std::this_thread::get_id()) faden_.join();
}

}  // namespace quorvel::audio
