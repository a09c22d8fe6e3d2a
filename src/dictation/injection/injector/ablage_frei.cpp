#include "dictation/injection/injector/ablage_frei.h"

#include <fmt/core.h>

#include <chrono>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "platform/backend.h"

namespace quorvel::injector {

bool _ablage_offen() {
  try {
    auto api = platform::clipboard_api();
    return api && api->clipboard_is_open();
  } catch (...) {
    return false;
  }
}

double _warte_auf_freie_ablage() {
  if (!_echte_eingabe_aktiv()) return 0.0;
  auto uhr = platform::clock();
  const double start = uhr->seconds();
  for (int frei = 0;;) {
    frei = _ablage_offen() ? 0 : frei + 1;
    const double gewartet = uhr->seconds() - start;
    if (frei >= _ABLAGE_FREI_IN_FOLGE && gewartet >= _ABLAGE_MINDEST_S) break;
    if (gewartet >= _ABLAGE_WARTE_MAX_S) {
      protokoll_zeile(fmt::format(
          "weg=einfuegen: Zwischenablage blieb besetzt, Strg+V geht nach {:.1f} s trotzdem raus, "
          "Zustellung gilt NICHT als gesichert (D-303)",
          _ABLAGE_WARTE_MAX_S));
      break;
    }
    uhr->sleep_for(std::chrono::duration_cast<platform::Micros>(
        std::chrono::duration<double>(_ABLAGE_TAKT_S)));
  }
  return uhr->seconds() - start;
}

}  // namespace quorvel::injector
