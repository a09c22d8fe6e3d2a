#include <pthread.h>

#include <cmath>
#include <limits>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "phone/abschrift/zustand.h"

namespace quorvel::handy::abschrift {
using ablage::text_von;
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

constexpr double KEINE = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void Abschrift::Zustand::warte_auf_ruhe() {
  while (o.diktat_aktiv()) {
    if (warte_stop(o.warte_sekunden)) throw Abbruch{};
  }
  if (gestoppt.load()) throw Abbruch{};
}

std::optional<std::string> Abschrift::Zustand::gemessen(const std::function<std::optional<std::string>()>& fn) {
  arbeit_seit.store(jetzt());
  try {
    auto r = fn();
    arbeit_seit.store(KEINE);
    return r;
  } catch (...) {
    arbeit_seit.store(KEINE);
    throw;
  }
}

std::optional<std::string> Abschrift::Zustand::unter_sperre(const std::function<std::optional<std::string>()>& fn) {
  while (true) {
    warte_auf_ruhe();
    if (!o.sperre) return gemessen(fn);
    if (o.sperre->acquire_nachrang()) {
      try {
        auto r = gemessen(fn);
        o.sperre->release();
        return r;
      } catch (...) {
        o.sperre->release();
        throw;
      }
    }
    if (warte_stop(o.warte_sekunden)) throw Abbruch{};
  }
}

void Abschrift::Zustand::schliesse(const std::string& id, const ablage::Eintrag& felder) {
  try {
    if (ablage->aktualisiere(id, felder)) melde();
  } catch (...) {
    log().log(logging::Level::Error, "Handy-Abschrift: Ergebnis fuer " + id + " nicht gespeichert",
              core::ausnahme_text(std::current_exception()));
  }
}

void Abschrift::Zustand::starte_wache() {
  if (wache_aktiv) return;
  // A watchdog that saw the last stop has already decided to end (under
  // this lock); it is joined with the finished workers.
  if (wache.t.joinable()) arbeiter.push_back(std::move(wache));
  wache = Faden{};
  wache_aktiv = true;
  auto fertig = wache.fertig;
  wache.t = std::thread([self = shared_from_this(), fertig] {
    ::pthread_setname_np(::pthread_self(), "handy-abschr-wa");
    self->wache_lauf();
    {
      std::lock_guard l(self->faeden_m);
      fertig->store(true);
    }
    self->faeden_cv.notify_all();
  });
}

void Abschrift::Zustand::wache_lauf() {
  while (true) {
    if (warte_stop(WACHE_TAKT)) {
      std::lock_guard l(faeden_m);
      // A start that cleared the request meanwhile keeps this watchdog.
      if (gestoppt.load()) {
        wache_aktiv = false;
        return;
      }
      continue;
    }
    try {
      pruefe();
    } catch (...) {
      log().log(logging::Level::Error, "Handy-Abschrift: Wache", core::ausnahme_text(std::current_exception()));
    }
    std::lock_guard l(faeden_m);
    ernten();
  }
}

int Abschrift::Zustand::pruefe() {
  std::lock_guard pl(pruef_m);
  const double t = jetzt();
  int eingriffe = 0;
  const auto id = aktuell();
  const double seit = arbeit_seit.load();
  if (id && !id->empty() && !std::isnan(seit) && t - seit > o.erkennung_zeit) {
    const auto e = ablage->finde(*id);
    if (e && text_von(*e, "status") == ablage::WARTET) {
      log().warning("Handy-Abschrift: {} haengt seit {:.0f} s", *id, t - seit);
      schliesse(*id, {{"status", ablage::FEHLER}, {"fehler_grund", "Zeitgrenze erreicht"}});
      {
        std::lock_guard l(lock);
        vorgemerkt.erase(*id);
      }
      ersatz_faden();
      ++eingriffe;
    }
  }
  for (const auto& e : ablage->liste()) {
    const std::string nid = text_von(e, "notiz_id");
    if (text_von(e, "status") != ablage::WARTET || nid.empty() || aktuell() == nid) {
      gesehen.erase(nid);
      continue;
    }
    bool vorgemerkt_ = false;
    {
      std::lock_guard l(lock);
      vorgemerkt_ = vorgemerkt.contains(nid);
    }
    if (vorgemerkt_) {
      gesehen.erase(nid);
      continue;
    }
    const double erst = gesehen.try_emplace(nid, t).first->second;
    if (t - erst > o.verwaist_zeit) {
      gesehen.erase(nid);
      const auto n = faden.load();
      if (n != 0 && lebt(n)) {
        einreihen(nid);
      } else {
        schliesse(nid, {{"status", ablage::FEHLER}, {"fehler_grund", "Abschrift lief nicht"}});
      }
      ++eingriffe;
    }
  }
  return eingriffe;
}

void Abschrift::Zustand::ersatz_faden() {
  if (gestoppt.load()) return;
  setze_aktuell(std::nullopt);
  arbeit_seit.store(KEINE);
  starte_arbeiter();
}

}  // namespace quorvel::handy::abschrift
