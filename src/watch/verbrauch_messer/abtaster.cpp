#include <chrono>
#include <cstdlib>

#include <pthread.h>

#include "watch/verbrauch.h"
#include "watch/verbrauch_messer.h"

namespace quorvel::verbrauch_messer {
namespace {

constexpr double KINDER_SCHNELL_S = 5.0;
constexpr double KINDER_LANGSAM_S = 60.0;
constexpr std::size_t KOSTEN_HALTEN = 50;

platform::Micros micros(double s) { return platform::Micros(static_cast<std::int64_t>(s * 1e6)); }

double leistungszaehler() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Abtaster::Abtaster(AbtasterOptionen o)
    : _quelle(o.quelle ? std::move(o.quelle) : [] { return verbrauch::zentrale(); }),
      _messer(std::move(o.messer)),
      _messer_fabrik(o.messer_fabrik ? std::move(o.messer_fabrik)
                                     : [] { return std::shared_ptr<Messgeraet>(std::make_shared<Messer>()); }),
      _uhr(o.uhr ? std::move(o.uhr) : platform::system_clock()) {
  _z.store(std::move(o.zentrale));
  _gespeichert = _uhr->seconds();
}

Abtaster::~Abtaster() {
  _stop = true;
  if (auto z = _z.load()) z->wecker.setzen();
  if (_faden.joinable()) _faden.join();
}

bool Abtaster::laeuft() const {
  const std::lock_guard lock(_faden_lock);
  return _faden_laeuft;
}

void Abtaster::sichtbar(bool an) {
  int alt = _sichtbar.load();
  while (!_sichtbar.compare_exchange_weak(alt, std::max(0, alt + (an ? 1 : -1)))) {
  }
  if (an)
    if (auto z = _z.load()) z->wecker.setzen();
}

double Abtaster::takt() const {
  if (_sichtbar.load() > 0) return SCHNELL_S;
  auto z = _z.load();
  return z && z->diktat_aktiv() ? SCHNELL_S : LANGSAM_S;
}

std::shared_ptr<verbrauch::Zentrale> Abtaster::zentrale() {
  auto z = _z.load();
  if (!z) {
    z = _quelle();
    _z.store(z);
  }
  return z;
}

void Abtaster::einmal() {
  auto z = zentrale();
  if (!z) return;
  if (!_messer) _messer = _messer_fabrik();
  const double start = leistungszaehler();
  const bool diktat = z->diktat_aktiv();
  const bool begonnen = diktat && !_war_diktat;
  _war_diktat = diktat;
  auto [werte, teile] =
      _messer->probe(begonnen, _sichtbar.load() > 0 || diktat ? KINDER_SCHNELL_S : KINDER_LANGSAM_S);
  z->aufnehmen(werte, teile);
  {
    const std::lock_guard lock(_kosten_lock);
    _kosten_ms.push_back((leistungszaehler() - start) * 1000.0);
    if (_kosten_ms.size() > KOSTEN_HALTEN) _kosten_ms.erase(_kosten_ms.begin(), _kosten_ms.end() - KOSTEN_HALTEN);
  }
  if (_uhr->seconds() - _gespeichert >= SPEICHERN_S) {
    _gespeichert = _uhr->seconds();
    z->speichern();
  }
}

void Abtaster::lauf() {
  while (!_stop.load()) {
    try {
      einmal();
    } catch (...) {
    }
    auto z = _z.load();
    if (!z) break;
    z->wecker.loeschen();
    double frist = _uhr->seconds() + takt();
    while (!_stop.load()) {
      const double rest = frist - _uhr->seconds();
      if (rest <= 0) break;
      if (z->wecker.warten(micros(rest), *_uhr)) break;
      frist = std::min(frist, _uhr->seconds() + takt());
    }
  }
  {
    const std::lock_guard lock(_faden_lock);
    _faden_laeuft = false;
  }
  _faden_cv.notify_all();
}

void Abtaster::starten() {
  const std::lock_guard lock(_faden_lock);
  if (_faden_laeuft) return;
  if (_faden.joinable()) _faden.join();
  _stop = false;
  _faden_laeuft = true;
  try {
    _faden = std::thread([this] { lauf(); });
    pthread_setname_np(_faden.native_handle(), "Verbrauch");
    _faden_id = _faden.get_id();
  } catch (...) {
    _faden_laeuft = false;
    throw;
  }
}

bool Abtaster::faden_zu_ende(double timeout) {
  std::unique_lock lock(_faden_lock);
  if (!_faden.joinable()) return true;
  if (_faden_id == std::this_thread::get_id()) return false;
  if (!_faden_cv.wait_for(lock, std::chrono::duration<double>(timeout), [this] { return !_faden_laeuft; }))
    return false;
  _faden.join();
  return true;
}

void Abtaster::stoppen(double timeout) {
  _stop = true;
  auto z = _z.load();
  if (z) z->wecker.setzen();
  const bool zu_ende = faden_zu_ende(timeout);
  if (z) {
    try {
      z->speichern();
    } catch (...) {
    }
  }
  // A cycle still running keeps its meter: closing it under a probe would
  // pull the counters away mid-reading.
  if (zu_ende || _faden_id == std::this_thread::get_id())
    if (_messer) _messer->schliessen();
}

std::vector<double> Abtaster::kosten_ms() const {
  const std::lock_guard lock(_kosten_lock);
  return _kosten_ms;
}

Abtaster* abtaster(bool starten) {
  // Never destroyed: the exit hook and late callers still find them.
  static auto* ABTASTER_LOCK = new std::mutex();
  static Abtaster* ABTASTER = nullptr;
  const std::lock_guard lock(*ABTASTER_LOCK);
  if (!ABTASTER && starten) {
    ABTASTER = new Abtaster();
    ABTASTER->starten();
    std::atexit([] {
      try {
        if (Abtaster* a = abtaster(false)) a->stoppen(1.0);
      } catch (...) {
      }
    });
  }
  return ABTASTER;
}

}  // namespace quorvel::verbrauch_messer
