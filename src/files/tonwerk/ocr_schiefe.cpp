#include "files/tonwerk/ocr_schiefe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::tonwerk::ocr {
namespace {

// The value at (x, y) in pixel centres, bilinear; outside the frame 0.
double probe(const Grau& g, double x, double y) {
  const double fx = x - 0.5, fy = y - 0.5;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  auto wert = [&](int xx, int yy) -> double {
    if (xx < 0 || yy < 0 || xx >= g.breite || yy >= g.hoehe) return 0.0;
    return g.px[static_cast<std::size_t>(yy) * static_cast<std::size_t>(g.breite) + static_cast<std::size_t>(xx)];
  };
  return (wert(x0, y0) * (1 - ax) + wert(x0 + 1, y0) * ax) * (1 - ay) +
         (wert(x0, y0 + 1) * (1 - ax) + wert(x0 + 1, y0 + 1) * ax) * ay;
}

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

}  // namespace

Grau grau_skaliert(const Grau& g, int breite, int hoehe) {
  if (breite == g.breite && hoehe == g.hoehe) return g;
  Grau aus{breite, hoehe, std::vector<std::uint8_t>(static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe))};
  const double sx = static_cast<double>(g.breite) / breite, sy = static_cast<double>(g.hoehe) / hoehe;
  for (int y = 0; y < hoehe; ++y)
    for (int x = 0; x < breite; ++x) {
      // Inside the source frame, so the borders are not darkened.
      const double qx = std::clamp((x + 0.5) * sx, 0.5, g.breite - 0.5);
      const double qy = std::clamp((y + 0.5) * sy, 0.5, g.hoehe - 0.5);
      aus.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)] =
          byte(probe(g, qx, qy));
    }
  return aus;
}

Grau grau_gedreht(const Grau& g, double grad) {
  Grau aus{g.breite, g.hoehe, std::vector<std::uint8_t>(g.px.size(), 0)};
  const double w = grad * std::numbers::pi / 180.0, c = std::cos(w), s = std::sin(w);
  const double cx = g.breite / 2.0, cy = g.hoehe / 2.0;
  for (int y = 0; y < g.hoehe; ++y)
    for (int x = 0; x < g.breite; ++x) {
      const double xo = x + 0.5 - cx, yo = y + 0.5 - cy;
      const double xs = xo * c - yo * s + cx, ys = xo * s + yo * c + cy;
      if (xs < 0 || ys < 0 || xs > g.breite || ys > g.hoehe) continue;
      aus.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.breite) + static_cast<std::size_t>(x)] =
          byte(probe(g, xs, ys));
    }
  return aus;
}

double profil_wert(const Grau& g) {
  double summe = 0.0;
  for (int y = 0; y < g.hoehe; ++y) {
    double zeile = 0.0;
    const std::uint8_t* p = g.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.breite);
    for (int x = 0; x < g.breite; ++x) zeile += p[x];
    summe += zeile * zeile;
  }
  return summe;
}

double schiefe_schaetzen(const Karte& karte, double schwelle) {
  Grau m{karte.breite, karte.hoehe, std::vector<std::uint8_t>(karte.werte.size(), 0)};
  bool etwas = false;
  for (std::size_t i = 0; i < karte.werte.size(); ++i)
    if (static_cast<double>(karte.werte[i]) > schwelle) m.px[i] = 255, etwas = true;
  if (!etwas) return 0.0;
  const int f = std::max(1, std::max(karte.breite, karte.hoehe) / 400);
  const Grau arbeit = grau_skaliert(m, std::max(1, karte.breite / f), std::max(1, karte.hoehe / f));
  double best = 0.0, best_wert = -1.0;
  for (int i = 0; i <= 40; ++i) {
    const double winkel = -10.0 + 0.5 * i;
    const double wert = profil_wert(winkel == 0.0 ? arbeit : grau_gedreht(arbeit, winkel));
    // Scores within the tolerance are a tie, and the earlier angle stays.
    if (wert > best_wert + 0.000001 * std::max(1.0, best_wert)) {
      best = winkel;
      best_wert = wert;
    }
  }
  const double referenz = profil_wert(arbeit);
  return best_wert < 1.03 * referenz ? 0.0 : best;
}

}  // namespace quorvel::tonwerk::ocr
