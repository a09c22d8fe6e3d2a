#include "dictation/audio/raumpegel.h"

#include <algorithm>
#include <cmath>

namespace quorvel::raumpegel {
namespace {

// Negative and not-a-number values count as 0.0.
double positiv(double v) { return v > 0.0 ? v : 0.0; }
double begrenzt(double v) { return std::min(SCHWELLE_MAX, std::max(SCHWELLE_MIN, v)); }

}  // namespace

RaumPegel::RaumPegel(double fenster, double fach, double fallend, double steigend)
    : fenster_s(fenster),
      fach_s(std::max(0.001, fach)),
      tau_fallend_s(std::max(0.001, fallend)),
      tau_steigend_s(std::max(0.001, steigend)) {}

double RaumPegel::hinzufuegen(double spitze, double zeit) {
  spitze = positiv(spitze);
  const auto fach = static_cast<std::int64_t>(std::floor(zeit / fach_s));
  if (!_faecher.empty() && _faecher.back().first == fach) {
    if (spitze < _faecher.back().second) _faecher.back().second = spitze;
  } else {
    _faecher.emplace_back(fach, spitze);
  }
  const std::int64_t grenze = fach - static_cast<std::int64_t>(std::nearbyint(fenster_s / fach_s));
  while (!_faecher.empty() && _faecher.front().first <= grenze) _faecher.pop_front();
  double roh = spitze;
  if (!_faecher.empty()) {
    roh = std::min_element(_faecher.begin(), _faecher.end(), [](auto& a, auto& b) {
            return a.second < b.second;
          })->second;
  }
  if (!_geglaettet || !_letzte_zeit) {
    _geglaettet = roh;
  } else {
    const double dt = std::max(0.0, zeit - *_letzte_zeit);
    const double tau = roh < *_geglaettet ? tau_fallend_s : tau_steigend_s;
    const double alpha = tau > 0.0 ? 1.0 - std::exp(-dt / tau) : 1.0;
    *_geglaettet += alpha * (roh - *_geglaettet);
  }
  _letzte_zeit = zeit;
  return *_geglaettet;
}

void RaumPegel::zuruecksetzen() {
  _faecher.clear();
  _geglaettet.reset();
  _letzte_zeit.reset();
}

double live_schwelle(double probe_schwelle, double raum_probe, double raum_jetzt, double leise_spitze) {
  probe_schwelle = positiv(probe_schwelle);
  raum_probe = positiv(raum_probe);
  raum_jetzt = positiv(raum_jetzt);
  leise_spitze = positiv(leise_spitze);
  if (raum_probe <= 0.0 || probe_schwelle <= 0.0) {
    return raum_jetzt <= 0.0 ? STILLE_SAMPLE_SPITZE : begrenzt(raum_jetzt * 4.0);
  }
  double t = probe_schwelle * (raum_jetzt / raum_probe);
  t = std::max(t, raum_jetzt * SCHWELLE_LUFT);
  if (leise_spitze > 0.0) t = std::min(t, leise_spitze * 0.5);  // never closer than 6 dB to the quiet voice
  return begrenzt(t);
}

}  // namespace quorvel::raumpegel
