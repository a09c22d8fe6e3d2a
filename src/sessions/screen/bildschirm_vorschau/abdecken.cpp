#include "sessions/screen/bildschirm_vorschau/abdecken.h"

#include <algorithm>

namespace quorvel::bildschirm_vorschau {

namespace {

// Floor and ceiling of a / b for b > 0, exact in whole numbers.
long long boden(long long a, long long b) { return a / b - ((a % b != 0) && (a < 0)); }
long long decke(long long a, long long b) { return a / b + ((a % b != 0) && (a > 0)); }

}  // namespace

std::vector<Rechteck> abdeck_rechtecke(const std::vector<Rechteck>& fenster, const Schirm& s,
                                       const Ziel& z, long long rand) {
  std::vector<Rechteck> aus;
  if (s.breite <= 0 || s.hoehe <= 0 || z.breite <= 0 || z.hoehe <= 0) return aus;
  for (const auto& [l0, t0, r0, u0] : fenster) {
    const long long l = std::max(l0 - rand, s.x);
    const long long t = std::max(t0 - rand, s.y);
    const long long r = std::min(r0 + rand, s.x + s.breite);
    const long long u = std::min(u0 + rand, s.y + s.hoehe);
    if (r <= l || u <= t) continue;
    const long long x0 = boden((l - s.x) * z.breite, s.breite);
    const long long y0 = boden((t - s.y) * z.hoehe, s.hoehe);
    const long long x1 = std::min(decke((r - s.x) * z.breite, s.breite), z.breite);
    const long long y1 = std::min(decke((u - s.y) * z.hoehe, s.hoehe), z.hoehe);
    if (x1 > x0 && y1 > y0) aus.push_back({x0, y0, x1, y1});
  }
  return aus;
}

}  // namespace quorvel::bildschirm_vorschau
