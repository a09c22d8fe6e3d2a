#include "models/optimizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace quorvel::optimizer {

namespace {
constexpr std::array<std::pair<const char*, double>, 4> KLASSEN{{{"A", 1.5}, {"B", 3.0}, {"C", 6.0}, {"D", 12.0}}};
}

int fenster_anzahl(double laenge_s) {
  // The small allowance keeps exactly 30 s in one window despite rounding.
  const double s = std::isfinite(laenge_s) ? std::max(0.0, laenge_s) : 0.0;
  return std::max(1, static_cast<int>(std::ceil(s / FENSTER_S - 1e-9)));
}

std::string klassifiziere(double sekunden_je_fenster) {
  const double t = std::max(0.0, sekunden_je_fenster);
  for (const auto& [klasse, grenze] : KLASSEN)
    if (t <= grenze) return klasse;
  return "E";
}

double klassen_grenze(const std::string& klasse) {
  for (const auto& [name, grenze] : KLASSEN)
    if (klasse == name) return grenze;
  return std::numeric_limits<double>::infinity();
}

}  // namespace quorvel::optimizer
