#include "dictation/injection/injector/ablage_geduld.h"

#include "dictation/injection/injector/protokoll_anschluss.h"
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

platform::Micros _faellig() {
  return platform::clock()->now() + std::chrono::duration_cast<platform::Micros>(
                                        std::chrono::duration<double>(_RESTORE_NACH));
}

void _rueckgabe_job(RueckgabeMarke marke, platform::Micros faellig, const std::string& abbruch,
                    const std::function<void()>& arbeit, const std::function<void()>& schluss) {
  RestoreGeneration gesetzt(marke);
  try {
    _warte_auf_beenden_bis(faellig);
    arbeit();
  } catch (...) {
    protokoll_zeile(abbruch + " (" + _fehlerbild(std::current_exception()) + ")");
    _melde_rueckgabe_verloren();
  }
  schluss();
}

}  // namespace quorvel::injector
