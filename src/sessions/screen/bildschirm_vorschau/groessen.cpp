#include "sessions/screen/bildschirm_vorschau/groessen.h"

#include <algorithm>
#include <cmath>

namespace quorvel::bildschirm_vorschau {

namespace {

int ganz_mindestens_1(double wert) {
  if (!(wert >= 1)) return 1;  // also NaN
  return static_cast<int>(std::min(std::trunc(wert), 1e9));
}

}  // namespace

std::pair<int, int> vorschau_groesse(double breite_in, double hoehe_in, int max_breite) {
  const int breite = ganz_mindestens_1(breite_in);
  const int hoehe = ganz_mindestens_1(hoehe_in);
  max_breite = std::max(1, max_breite);
  if (breite <= max_breite) return {breite, hoehe};
  const double h = std::nearbyint(static_cast<double>(hoehe) * max_breite / breite);
  return {max_breite, std::max(1, static_cast<int>(h))};
}

std::pair<int, int> hol_groesse(double breite, double hoehe, int max_breite) {
  return vorschau_groesse(breite, hoehe, max_breite * VORGROESSE);
}

}  // namespace quorvel::bildschirm_vorschau
