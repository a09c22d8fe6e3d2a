#include "dictation/guards/streaming/rueckfall.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel::streaming {

std::optional<std::size_t> _mit_rueckfall(Rms rms, std::optional<std::size_t> ende, double pegel,
                                          std::size_t need, std::size_t min_frame,
                                          std::span<const double> vorlauf, double vorlauf_pegel) {
  double hoechst = 0.0;
  for (double v : rms) {
    if (std::isfinite(v)) hoechst = std::max(hoechst, v);
  }
  if (hoechst <= pegel) return ende;
  if (ende && *ende <= min_frame) return ende;
  const auto alt = _pausenlauf(rms, hoechst, need, min_frame);
  if (!alt || (ende && *alt >= *ende)) return ende;
  return _rueckfall_erlaubt(rms, *alt, need, vorlauf, vorlauf_pegel) ? alt : ende;
}

bool _rueckfall_erlaubt(Rms rms, std::size_t ende, std::size_t need, std::span<const double> vorlauf,
                        double vorlauf_pegel) {
  const std::size_t from = ende + 1 >= need ? ende + 1 - need : 0;
  const std::size_t to = std::min(ende + 1, rms.size());
  double hier = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    if (!std::isfinite(rms[i])) return false;
    hier = std::max(hier, rms[i]);
  }
  if (hier <= 0.0) return true;
  const double schwelle = hier / REL_THRESHOLD;
  const bool hat_vorlauf = !vorlauf.empty();
  const std::size_t feld = hat_vorlauf ? std::min(rms.size(), BELEG_REST_FRAMES) : rms.size();
  std::size_t laut = 0;
  // An infinite frame is a broken one, not loud sound that backs a pause.
  for (std::size_t i = 0; i < feld; ++i) laut += std::isfinite(rms[i]) && rms[i] >= schwelle;
  if (hat_vorlauf && vorlauf_pegel >= schwelle) {
    for (double v : vorlauf) laut += v >= schwelle;
  }
  return laut >= need;
}

double _torpegel(Rms rms) {
  if (rms.empty()) return 0.0;
  std::vector<double> sorted(rms.begin(), rms.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t N = sorted.size();
  const auto fenster = [N](std::size_t n) { return std::max<std::size_t>(1, std::min(N, std::max(n, TOR_FRAMES))); };
  double pegel = median_der_groessten(sorted, fenster(N / LAUTES_ZEHNTEL));
  for (int runde = 0; runde < TOR_RUNDEN; ++runde) {
    const auto above = static_cast<std::size_t>(
        sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), REL_THRESHOLD * pegel));
    const double neu = median_der_groessten(sorted, fenster(above));
    if (neu >= pegel) break;
    pegel = neu;
  }
  return pegel;
}

}  // namespace quorvel::streaming
