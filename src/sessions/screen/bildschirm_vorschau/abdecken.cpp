#include "sessions/screen/bildschirm_vorschau/abdecken.h"

#include <algorithm>
#include <cmath>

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

void abdecken(std::span<std::uint8_t> bild, int breite, int hoehe, const std::vector<Rechteck>& abdeck,
              const Ziel& ziel, std::uint32_t farbe) {
  if (abdeck.empty() || breite <= 0 || hoehe <= 0) return;
  if (bild.size() < static_cast<std::size_t>(breite) * static_cast<std::size_t>(hoehe) * 4) return;
  const double sx = static_cast<double>(breite) / static_cast<double>(std::max<long long>(1, ziel.breite));
  const double sy = static_cast<double>(hoehe) / static_cast<double>(std::max<long long>(1, ziel.hoehe));
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>((farbe >> 16) & 0xFF),
                                 static_cast<std::uint8_t>((farbe >> 8) & 0xFF),
                                 static_cast<std::uint8_t>(farbe & 0xFF), 0xFF};
  for (const auto& [l, t, r, u] : abdeck) {
    const long long links = static_cast<long long>(std::trunc(static_cast<double>(l) * sx));
    const long long oben = static_cast<long long>(std::trunc(static_cast<double>(t) * sy));
    const long long b = std::max(1LL, static_cast<long long>(std::nearbyint(static_cast<double>(r - l) * sx)));
    const long long h = std::max(1LL, static_cast<long long>(std::nearbyint(static_cast<double>(u - t) * sy)));
    const long long x0 = std::max(0LL, links), y0 = std::max(0LL, oben);
    const long long x1 = std::min<long long>(breite, links + b), y1 = std::min<long long>(hoehe, oben + h);
    for (long long y = y0; y < y1; ++y) {
      std::uint8_t* zeile = bild.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) * 4;
      for (long long x = x0; x < x1; ++x) std::copy(pixel, pixel + 4, zeile + x * 4);
    }
  }
}

}  // namespace quorvel::bildschirm_vorschau
