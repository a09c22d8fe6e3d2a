#include <cmath>

#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite::raster {
namespace {

// Edges are summed without overflow, whatever numbers an entry carries.
using Breit = __int128;

}  // namespace

namespace intern {

long long _ganz(const Json& wert, long long vorgabe) {
  if (wert.is_boolean() || !wert.is_number()) return vorgabe;
  if (wert.is_number_integer() && !wert.is_number_unsigned()) return wert.get<long long>();
  const double d = wert.get<double>();
  if (std::isnan(d)) return vorgabe;
  const double r = std::floor(d + 0.5);
  // A double at or beyond 2^63 has no long long of its own.
  if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0) return vorgabe;
  return static_cast<long long>(r);
}

}  // namespace intern

Rechteck rechteck(const Json& eintrag) {
  const auto zahl = [&](const char* k) {
    return eintrag.is_object() && eintrag.contains(k) ? intern::_ganz(eintrag[k], 0) : 0;
  };
  return {zahl("x"), zahl("y"), zahl("w"), zahl("h")};
}

bool schneidet(const Rechteck& a, const Rechteck& b) {
  if (Breit{a.x} + a.w <= b.x) return false;
  if (Breit{b.x} + b.w <= a.x) return false;
  if (Breit{a.y} + a.h <= b.y) return false;
  if (Breit{b.y} + b.h <= a.y) return false;
  return true;
}

bool frei(const std::vector<Rechteck>& belegt, long long x, long long y, long long w, long long h,
          long long zeilen) {
  if (x < 0 || y < 0 || Breit{x} + w > SPALTEN || Breit{y} + h > zeilen) return false;
  const Rechteck r{x, y, w, h};
  for (const Rechteck& b : belegt) {
    if (schneidet(r, b)) return false;
  }
  return true;
}

std::optional<std::pair<long long, long long>> naechster_freier_platz(const std::vector<Rechteck>& belegt,
                                                                      long long x0, long long y0, long long w,
                                                                      long long h, long long zeilen) {
  std::optional<std::pair<long long, long long>> bester;
  // A block has at least one cell each way; an empty size would make every
  // row below the grid a candidate.
  if (w < 1 || h < 1) return bester;
  Breit beste_entfernung = 0;
  for (long long y = 0; Breit{y} + h <= zeilen; ++y) {
    for (long long x = 0; Breit{x} + w <= SPALTEN; ++x) {
      if (!frei(belegt, x, y, w, h, zeilen)) continue;
      const Breit dx = Breit{x} - x0;
      const Breit dy = Breit{y} - y0;
      const Breit entfernung = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
      if (!bester || entfernung < beste_entfernung) {
        bester = std::pair{x, y};
        beste_entfernung = entfernung;
      }
    }
  }
  return bester;
}

}  // namespace quorvel::startseite::raster
