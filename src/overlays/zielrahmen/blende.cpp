#include "overlays/zielrahmen/blende.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "overlays/zielrahmen/farbe.h"

namespace quorvel::zielrahmen {

Flanken flanken(double dauer_ms, bool reduziert) {
  const int d = std::max(1, static_cast<int>(std::trunc(dauer_ms)));
  if (reduziert) return {0, d, 0, d};
  int ein = EIN_MS, aus = AUS_MS;
  if (d < ein + aus + MIN_HALT_MS) {
    const double f = static_cast<double>(d - MIN_HALT_MS) / (EIN_MS + AUS_MS);
    ein = std::max(MIN_FLANKE_MS, static_cast<int>(std::nearbyint(EIN_MS * f)));
    aus = std::max(MIN_FLANKE_MS, static_cast<int>(std::nearbyint(AUS_MS * f)));
  }
  const int halt = std::max(MIN_HALT_MS, d - ein - aus);
  return {ein, halt, aus, ein + halt + aus};
}

double deckkraft(double t_ms, const Flanken& f) {
  if (t_ms < 0) return 0.0;
  if (f.ein > 0 && t_ms < f.ein) return intern::out_cubic(t_ms / f.ein);
  if (t_ms < f.ein + f.halt) return 1.0;
  if (f.aus <= 0) return t_ms >= f.gesamt ? 0.0 : 1.0;
  return std::max(0.0, 1.0 - intern::out_cubic((t_ms - (f.ein + f.halt)) / f.aus));
}

double atem_kurve(double t_ms, int periode_ms) {
  if (periode_ms <= 0) return 0.0;
  const double u = intern::modulo(t_ms, periode_ms) / periode_ms;
  return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * u);
}

std::string atem_farbe(std::string_view akzent, double t_ms, int periode_ms, double amplitude) {
  const Hsv c = intern::hsv(intern::col(akzent));
  const double faktor = 1.0 - amplitude * atem_kurve(t_ms, periode_ms);
  const double v = std::max(0.0, std::min(1.0, c.v * faktor));
  return intern::hex(intern::from_hsv(c.h, c.s, v));
}

namespace intern {

double out_cubic(double u) {
  const double x = std::min(std::max(u, 0.0), 1.0);
  return 1.0 - std::pow(1.0 - x, 3);
}

}  // namespace intern
}  // namespace quorvel::zielrahmen
