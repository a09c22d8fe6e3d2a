#include "core/logdatei.h"
#include "core/logdatei_intern.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <thread>

namespace quorvel::logdatei {
namespace {

// One run of the watch thread. The thread ends when `halt` is set.
struct Lauf {
  std::mutex mutex;
  std::condition_variable wecker;
  bool halt = false;
  std::atomic<bool> fertig{false};
  std::thread faden;

  void anhalten() {
    std::lock_guard lock(mutex);
    halt = true;
    wecker.notify_all();
  }
  // True when the wait ended by the stop request.
  bool warten(double sekunden) {
    std::unique_lock lock(mutex);
    return wecker.wait_for(lock, std::chrono::duration<double>(sekunden), [&] { return halt; });
  }
  ~Lauf() {
    anhalten();
    if (faden.joinable()) {
      if (faden.get_id() == std::this_thread::get_id()) {
        faden.detach();
      } else {
        faden.join();
      }
    }
  }
};

struct Wache {
  std::string pfad;              // under intern::sperre()
  std::shared_ptr<Lauf> lauf;    // under intern::sperre()
  // Runs that did not end within the wait of wache_stoppen; joined when the
  // process ends, so no thread outlives what it touches.
  std::vector<std::shared_ptr<Lauf>> nachzuegler;

  ~Wache() {
    if (lauf) nachzuegler.push_back(std::move(lauf));
    for (auto& l : nachzuegler) {
      l->anhalten();
      if (l->faden.joinable() && l->faden.get_id() != std::this_thread::get_id()) l->faden.join();
    }
  }
};

Wache& wache() {
  static Wache w;
  return w;
}

std::string aktueller_pfad() {
  std::lock_guard lock(intern::sperre());
  return wache().pfad;
}

void lauf(Lauf& l, double abstand, double erster) {
  try {
    for (double warte = erster; !l.warten(warte); warte = abstand) {
      wechseln_wenn_noetig(aktueller_pfad());
    }
  } catch (...) {
    // Only the write lock of test runs raises here; it ends the watch.
  }
  l.fertig = true;
}

bool gueltig(double s) { return std::isfinite(s) && s > 0; }

}  // namespace

bool wache_starten(const std::filesystem::path& pfad, std::optional<double> abstand_s,
                   std::optional<double> erster_s) {
  try {
    double abstand = abstand_s.value_or(WACHE_ABSTAND_S);
    double erster = erster_s.value_or(WACHE_ERSTER_S);
    if (!gueltig(abstand) || !gueltig(erster)) return false;
    std::shared_ptr<Lauf> alt;
    std::lock_guard lock(intern::sperre());
    Wache& w = wache();
    w.pfad = pfad.string();
    if (w.lauf && !w.lauf->fertig) return true;
    alt = std::move(w.lauf);  // ended by itself; joined when `alt` goes
    auto neu = std::make_shared<Lauf>();
    // The thread keeps its run alive, so stopping it from inside is safe.
    neu->faden = std::thread([l = neu, abstand, erster] { lauf(*l, abstand, erster); });
    ::pthread_setname_np(neu->faden.native_handle(), "quorvel-logwach");
    w.lauf = std::move(neu);
    return true;
  } catch (...) {
    return false;
  }
}

void wache_stoppen() noexcept {
  try {
    std::shared_ptr<Lauf> l;
    {
      std::lock_guard lock(intern::sperre());
      l = std::move(wache().lauf);
    }
    if (!l) return;
    l->anhalten();
    if (l->faden.get_id() == std::this_thread::get_id()) return;
    auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!l->fertig && std::chrono::steady_clock::now() < bis) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!l->fertig) {
      std::lock_guard lock(intern::sperre());
      wache().nachzuegler.push_back(std::move(l));
    }
  } catch (...) {
  }
}

bool wache_laeuft() noexcept {
  std::lock_guard lock(intern::sperre());
  return wache().lauf && !wache().lauf->fertig;
}

}  // namespace quorvel::logdatei
