#include "files/konverter/medien/wachen.h"

#include <cmath>
#include <cstdint>
#include <thread>

namespace quorvel::konverter::medien {

bool ist_zu_kurz(std::optional<double> dauer, double ist, std::optional<double> laenge) noexcept {
  if (laenge || !dauer || !(*dauer > 0)) return false;
  return ist < *dauer * 0.9 && *dauer - ist > 0.5;
}

texte::T hinweis_kuerzer(double dauer, double ist) {
  return texte::T("konv.h.kuerzer",
                  "Die Datei ist unvollständig oder beschädigt: Das Ergebnis ist kürzer als gedacht ({ist} s statt "
                  "{soll} s). Prüfe es, bevor du das Original löschst.",
                  {{"ist", static_cast<std::int64_t>(std::nearbyint(ist))},
                   {"soll", static_cast<std::int64_t>(std::nearbyint(dauer))}});
}

int kerne(unsigned logische) noexcept {
  const unsigned n = logische == 0 ? 2 : logische;
  return static_cast<int>(n / 2 < 1 ? 1 : n / 2);
}

int kerne() noexcept { return kerne(std::thread::hardware_concurrency()); }

}  // namespace quorvel::konverter::medien
