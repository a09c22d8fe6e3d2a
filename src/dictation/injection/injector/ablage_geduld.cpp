#include "dictation/injection/injector/ablage_geduld.h"

#include "dictation/injection/injector/rueckgabe_laeufer.h"
#include "platform/backend.h"

namespace quorvel::injector {

bool _geduldig_zuruecklegen(const Geduld& geduld) {
  auto uhr = platform::clock();
  const platform::Micros ende =
      uhr->now() + std::chrono::duration_cast<platform::Micros>(
                       std::chrono::duration<double>(_ZURUECK_GEDULD_S));
  for (int anlauf = 1;; ++anlauf) {
    const std::optional<bool> ausgang = geduld.versuch();
    if (!ausgang) return true;
    if (*ausgang) {
      geduld.geschrieben(anlauf);
      return true;
    }
    const bool beendet = _beenden_gesetzt();
    if (beendet || uhr->now() >= ende) {
      geduld.aufgegeben(anlauf, beendet);
      return false;
    }
    _warte_auf_beenden(ANLAUF_PAUSE_S);
  }
}

}  // namespace quorvel::injector
