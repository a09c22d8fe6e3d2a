#include "dictation/injection/injector/rueckgabe_laeufer.h"

#include <fmt/core.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"
#include "dictation/injection/injector/zustell_protokoll.h"
#include "core/call_stack.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

platform::Micros in_micros(double sekunden) {
  return std::chrono::duration_cast<platform::Micros>(
      std::chrono::duration<double>(std::max(0.0, sekunden)));
}

struct Melder {
  std::mutex mutex;
  Spaetmeldung aktiv;
};

Melder& melder() {
  static Melder m;
  return m;
}

class Laeufer {
 public:
  // What the jobs reach is made first, so it outlives the runner that joins
  // its thread when the process ends.
  Laeufer() {
    _rueckweg();
    melder();
  }

  ~Laeufer() {
    {
      std::lock_guard guard(mutex_);
      halt_ = true;
      beenden_ = true;
    }
    wecker_.notify_all();
    beenden_signal_.notify_all();
    if (faden_.joinable()) faden_.join();
  }

  // Raises when the thread cannot be started.
  void einreihen(std::function<void()> arbeit) {
    std::lock_guard guard(mutex_);
    if (!faden_.joinable()) faden_ = std::thread([this] { laufen(); });
    schlange_.push_back(std::move(arbeit));
    ++bestellt_;
    wecker_.notify_all();
  }

  bool warte_bis(platform::Micros bis) {
    auto uhr = platform::clock();
    std::unique_lock lock(mutex_);
    const platform::Micros rest = bis - uhr->now();
    if (rest.count() <= 0) return im_beenden();
    return uhr->wait_for(beenden_signal_, lock, rest, [this] { return im_beenden(); });
  }

  bool beendet() {
    std::lock_guard guard(mutex_);
    return im_beenden();
  }

  void zurueckgeben(double warten_s) {
    std::unique_lock lock(mutex_);
    beenden_ = true;
    beenden_bis_ = bestellt_;
    wecker_.notify_all();
    beenden_signal_.notify_all();
    try {
      auto uhr = platform::clock();
      for (std::uint64_t job = erledigt_ + 1; job <= beenden_bis_; ++job) {
        uhr->wait_for(fertig_, lock, in_micros(warten_s), [&] { return erledigt_ >= job; });
      }
    } catch (...) {
    }
    beenden_ = false;
  }

  void anhalten(int um) {
    std::lock_guard guard(mutex_);
    angehalten_ += um;
    wecker_.notify_all();
  }

  void abwarten() {
    std::unique_lock lock(mutex_);
    fertig_.wait(lock, [this] { return erledigt_ == bestellt_; });
  }

 private:
  // A job ordered before a flush stays in shutdown mode after the flush has
  // stopped waiting for it: the program is ending, and the next failed
  // attempt is its last.
  bool naechster_gemeint() const { return erledigt_ + 1 <= beenden_bis_; }

  bool im_beenden() const {
    return beenden_ || (std::this_thread::get_id() == faden_.get_id() && naechster_gemeint());
  }

  void laufen() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wecker_.wait(lock, [this] {
        return halt_ || (!schlange_.empty() && (angehalten_ == 0 || beenden_ || naechster_gemeint()));
      });
      if (schlange_.empty()) return;
      auto arbeit = std::move(schlange_.front());
      schlange_.pop_front();
      lock.unlock();
      try {
        arbeit();
      } catch (...) {
        // The jobs report their own failures; the runner outlives any.
      }
      lock.lock();
      ++erledigt_;
      fertig_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wecker_;
  std::condition_variable beenden_signal_;
  std::condition_variable fertig_;
  std::deque<std::function<void()>> schlange_;
  std::uint64_t bestellt_ = 0;
  std::uint64_t erledigt_ = 0;
  int angehalten_ = 0;
  bool beenden_ = false;
  std::uint64_t beenden_bis_ = 0;  // the last job a flush was meant for
  bool halt_ = false;
  std::thread faden_;
};

Laeufer& laeufer() {
  static Laeufer einer;
  return einer;
}

}  // namespace

std::string _fehlerbild(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return call_stack::demangle(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "unbekannter Fehler";
  }
}

void _starte_rueckgabe(std::function<void()> arbeit, const std::string& wer) {
  try {
    laeufer().einreihen(arbeit);
    return;
  } catch (...) {
    protokoll_zeile(fmt::format(
        "Rueckgabe-Faden ({}) liess sich nicht starten ({}) - die Zwischenablage wird jetzt sofort "
        "im eigenen Faden zurueckgelegt",
        wer, _fehlerbild(std::current_exception())));
  }
  try {
    arbeit();
  } catch (...) {
    protokoll_zeile(fmt::format("Rueckgabe ({}) im eigenen Faden abgebrochen ({})", wer,
                                _fehlerbild(std::current_exception())));
  }
}

bool _warte_auf_beenden_bis(platform::Micros bis) { return laeufer().warte_bis(bis); }

bool _warte_auf_beenden(double sekunden) {
  return _warte_auf_beenden_bis(platform::clock()->now() + in_micros(sekunden));
}

bool _beenden_gesetzt() { return laeufer().beendet(); }

void zwischenablage_zurueckgeben(double warten_s) { laeufer().zurueckgeben(warten_s); }

void setze_spaetmeldung(Spaetmeldung neu) {
  auto& m = melder();
  std::lock_guard guard(m.mutex);
  m.aktiv = std::move(neu);
}

void _melde_rueckgabe_verloren() {
  Spaetmeldung aktiv;
  {
    auto& m = melder();
    std::lock_guard guard(m.mutex);
    aktiv = m.aktiv;
  }
  if (aktiv) {
    aktiv(MELDUNG_ABLAGE_NICHT_ZURUECK);
  } else {
    _melde_spaet(MELDUNG_ABLAGE_NICHT_ZURUECK);
  }
}

RueckgabenAngehalten::RueckgabenAngehalten() { laeufer().anhalten(1); }
RueckgabenAngehalten::~RueckgabenAngehalten() { laeufer().anhalten(-1); }

void rueckgaben_abwarten() { laeufer().abwarten(); }

}  // namespace quorvel::injector
