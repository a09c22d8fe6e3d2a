#include "dictation/injection/injector/zustell_tor.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvel::injector {
namespace {

// A flag with a condition, not a mutex: a stream may be let go of on another
// thread than the one that began it.
struct Tor {
  std::mutex sperre;
  std::condition_variable frei;
  bool belegt = false;
  std::thread::id halter;
};

Tor& tor() {
  static Tor t;
  return t;
}

}  // namespace

Zustelltor::Zustelltor() {
  auto& t = tor();
  std::unique_lock lock(t.sperre);
  if (t.belegt && t.halter == std::this_thread::get_id()) {
    throw std::logic_error("zustellung_laeuft_schon_auf_diesem_faden");
  }
  t.frei.wait(lock, [&] { return !t.belegt; });
  t.belegt = true;
  t.halter = std::this_thread::get_id();
  haelt_ = true;
}

Zustelltor::~Zustelltor() { freigeben(); }

Zustelltor::Zustelltor(Zustelltor&& anderes) noexcept : haelt_(anderes.haelt_) { anderes.haelt_ = false; }

void Zustelltor::freigeben() noexcept {
  if (!haelt_) return;
  haelt_ = false;
  auto& t = tor();
  {
    std::lock_guard lock(t.sperre);
    t.belegt = false;
    t.halter = {};
  }
  t.frei.notify_all();
}

bool warte_auf_freie_zustellung(std::optional<std::chrono::milliseconds> hoechstens) {
  auto& t = tor();
  std::unique_lock lock(t.sperre);
  const auto ist_frei = [&] { return !t.belegt; };
  if (!hoechstens) {
    t.frei.wait(lock, ist_frei);
    return true;
  }
  return t.frei.wait_for(lock, *hoechstens, ist_frei);
}

}  // namespace quorvel::injector
