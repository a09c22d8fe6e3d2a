#include "audio/mikro_mass.h"

#include <algorithm>
#include <cmath>

namespace quorvel::mikro_mass {

namespace {
// Larger of 0.0 first (NaN gives 0.0), then the smaller of 1.0.
double klemme01(double q) {
  const double unten = (q > 0.0) ? q : 0.0;
  return std::min(1.0, unten);
}
}  // namespace

double db(std::optional<double> amplitude, double boden) {
  if (!amplitude) return boden;
  const double a = *amplitude;
  if (!std::isfinite(a) || a <= 0.0) return boden;
  return std::max(boden, 20.0 * std::log10(a));
}

double amplitude(std::optional<double> dezibel) {
  if (!dezibel || !std::isfinite(*dezibel)) return 0.0;
  return std::pow(10.0, *dezibel / 20.0);
}

double anteil(double dezibel, double boden, double decke) {
  const double spanne = decke - boden;
  if (!(spanne > 0.0)) return 0.0;
  return klemme01((dezibel - boden) / spanne);
}

double aus_anteil(double a, double boden, double decke) { return boden + klemme01(a) * (decke - boden); }

}  // namespace quorvel::mikro_mass
