#include "audio/mikro_ampel.h"

#include <algorithm>
#include <cmath>

namespace quorvel::mikro_ampel {

namespace {
double zahl(std::optional<double> wert, double sonst) {
  if (!wert || !std::isfinite(*wert)) return sonst;
  return *wert;
}
double klemme01(double q) { return std::min(1.0, q > 0.0 ? q : 0.0); }
}  // namespace

const char* zone(std::optional<double> dezibel) {
  const double d = zahl(dezibel, BALKEN_BODEN_DB);
  if (d >= ZU_LAUT_AB_DB) return ZU_LAUT;
  if (d >= LAUT_AB_DB) return LAUT;
  if (d >= PERFEKT_AB_DB) return PERFEKT;
  if (d >= GUT_AB_DB) return GUT;
  return LEISE;
}

double anteil(std::optional<double> dezibel) {
  const double d = zahl(dezibel, BALKEN_BODEN_DB);
  return klemme01((d - BALKEN_BODEN_DB) / (BALKEN_DECKE_DB - BALKEN_BODEN_DB));
}

double aus_anteil(std::optional<double> a) {
  return BALKEN_BODEN_DB + klemme01(zahl(a, 0.0)) * (BALKEN_DECKE_DB - BALKEN_BODEN_DB);
}

double anschlag_db(std::optional<double> lautstaerke_db) { return std::max(0.0, zahl(lautstaerke_db, 0.0)); }

std::array<Zone, 5> zonen_anteile() {
  std::array<Zone, 5> aus = ZONEN;
  for (Zone& z : aus) {
    z.von = anteil(z.von);
    z.bis = anteil(z.bis);
  }
  return aus;
}

}  // namespace quorvel::mikro_ampel
