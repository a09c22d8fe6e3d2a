#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "files/eingaenge/explorer_umwandeln/lauf_zustand.h"

// The stall watch of the run: a running conversion that shows no sign of
// life for the stall limit, while the process does not compute either, is
// cancelled and reported; one that still hangs after the grace counts as
// failed, and everything waiting is cancelled, so the run can end.
namespace quorvel::eingaenge::explorer_umwandeln {

double Lauf::wach_pause(double stillstand_s) { return std::min(5.0, std::max(0.02, stillstand_s / 4)); }

bool Lauf::wache_laeuft() const {
  std::lock_guard l(z_->sperre);
  return z_->wache.joinable();
}

void Lauf::aktivitaet_merken(double cpu_s, double dt_s) { z_->aktivitaet_merken(cpu_s, dt_s); }
void Lauf::stillstand_pruefen(std::optional<double> jetzt) { z_->stillstand_pruefen(jetzt); }

void Lauf::Zustand::wache_starten() {
  if (wache.joinable()) return;
  wache = std::jthread([this](std::stop_token halt) {
    double cpu = cpu_zeit();
    double uhr = monoton_s();
    const auto pause = std::chrono::duration<double>(wach_pause(stillstand_s));
    for (;;) {
      {
        std::unique_lock l(wache_m);
        wache_cv.wait_for(l, halt, pause, [] { return false; });
        if (halt.stop_requested()) return;
      }
      const double cpu_neu = cpu_zeit();
      const double uhr_neu = monoton_s();
      aktivitaet_merken(cpu_neu - cpu, uhr_neu - uhr);
      cpu = cpu_neu;
      uhr = uhr_neu;
      stillstand_pruefen(std::nullopt);
    }
  });
  ::pthread_setname_np(wache.native_handle(), "umwandeln-wache");
}

void Lauf::Zustand::wache_stoppen() {
  std::jthread t;
  {
    std::lock_guard l(sperre);
    t = std::move(wache);
  }
  if (t.joinable()) {
    t.request_stop();
    wache_cv.notify_all();
    t.join();
  }
}

void Lauf::Zustand::aktivitaet_merken(double cpu_s, double dt_s) {
  if (dt_s <= 0 || cpu_s / dt_s < AKTIV_CPU_ANTEIL) return;
  const double jetzt = monoton_s();
  std::lock_guard l(sperre);
  for (auto& [nr, p] : posten) {
    if (p.status == "laeuft" && !p.haengt) p.seit = jetzt;
  }
}

void Lauf::Zustand::stillstand_pruefen(std::optional<double> jetzt_opt) {
  const double jetzt = jetzt_opt ? *jetzt_opt : monoton_s();
  std::vector<std::string> abbrechen;
  bool geaendert = false;
  {
    std::lock_guard l(sperre);
    for (const auto& nr : reihe) {
      auto& p = posten.at(nr);
      if (p.status != "laeuft") continue;
      const double still = jetzt - p.seit;
      if (!p.haengt && still > stillstand_s) {
        p.haengt = true;
        p.meldung = text(T("Die Umwandlung kam nicht mehr voran und wurde beendet."), "explorer_umw_haengt");
        abbrechen.push_back(nr);
        geaendert = true;
      } else if (p.haengt && still > stillstand_s + nachfrist_s) {
        p.status = "fehler";
        geaendert = true;
        for (const auto& nr2 : reihe) {
          auto& w = posten.at(nr2);
          if (w.status == "wartet") {
            w.status = "abgebrochen";
            abbrechen.push_back(nr2);
          }
        }
      }
    }
  }
  for (const auto& nr : abbrechen) ws->abbrechen(nr);
  if (geaendert) melden();
}

}  // namespace quorvel::eingaenge::explorer_umwandeln
