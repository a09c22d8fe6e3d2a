#include "dictation/guards/streaming/pegel.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace quorvel::streaming {
namespace {

std::vector<double> sorted_copy(Rms rms) {
  std::vector<double> v(rms.begin(), rms.end());
  std::sort(v.begin(), v.end());
  return v;
}

double largest(Rms rms) { return *std::max_element(rms.begin(), rms.end()); }

}  // namespace

double median_der_groessten(const std::vector<double>& sorted, std::size_t n) {
  const std::size_t from = sorted.size() - n;
  const std::size_t m = n / 2;
  return n % 2 ? sorted[from + m] : (sorted[from + m - 1] + sorted[from + m]) / 2.0;
}

double perzentil(const std::vector<double>& sorted, double q) {
  const double pos = static_cast<double>(sorted.size() - 1) * (q / 100.0);
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  const double t = pos - static_cast<double>(lo);
  const double a = sorted[lo];
  const double b = sorted[hi];
  const double diff = b - a;
  // NumPy's interpolation, exact at both neighbours.
  return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

std::optional<std::size_t> _pausenlauf(Rms rms, double pegel, std::size_t need, std::size_t min_frame) {
  if (!(pegel > 0.0)) return std::nullopt;
  const double schwelle = pegel * REL_THRESHOLD;
  std::size_t run = 0;
  for (std::size_t i = 0; i < rms.size(); ++i) {
    run = std::isfinite(rms[i]) && rms[i] < schwelle ? run + 1 : 0;
    if (run >= need && i >= min_frame) return i;
  }
  return std::nullopt;
}

double _sprechpegel(Rms rms) {
  if (rms.empty()) return 0.0;
  const std::size_t n = std::max<std::size_t>(1, rms.size() / LAUTES_ZEHNTEL);
  return median_der_groessten(sorted_copy(rms), n);
}

std::vector<double> _fenstermaxima(Rms rms) {
  if (rms.empty()) return {};
  const std::size_t w = NEED_FRAMES;
  if (rms.size() < w) return {largest(rms)};
  std::vector<double> out;
  out.reserve(rms.size() - w + 1);
  std::deque<std::size_t> candidates;  // indexes of falling values
  for (std::size_t i = 0; i < rms.size(); ++i) {
    while (!candidates.empty() && rms[candidates.back()] <= rms[i]) candidates.pop_back();
    candidates.push_back(i);
    if (candidates.front() + w <= i) candidates.pop_front();
    if (i + 1 >= w) out.push_back(rms[candidates.front()]);
  }
  return out;
}

double _auswahlschnitt(Rms rms) {
  if (rms.empty()) return 0.0;
  const double sprech = _sprechpegel(rms);
  return REL_THRESHOLD * (sprech > 0.0 ? PEGEL_DECKEL * sprech : largest(rms));
}

bool _ueberwiegend_null(std::span<const double> fenster) {
  if (fenster.empty()) return false;
  const auto zeros = std::count_if(fenster.begin(), fenster.end(), [](double v) { return v <= 0.0; });
  return static_cast<double>(zeros) / static_cast<double>(fenster.size()) > STILL_MEHRHEIT;
}

std::pair<double, bool> _ruhemass(Rms rms) {
  if (rms.empty()) return {0.0, false};
  const std::vector<double> fenster = _fenstermaxima(rms);
  const double schnitt = _auswahlschnitt(rms);
  std::vector<double> eng;
  for (double v : fenster) {
    if (v < schnitt) eng.push_back(v);
  }
  if (eng.size() >= MENGE_MIN) {
    std::sort(eng.begin(), eng.end());
    const double wert = perzentil(eng, RUHE_QUANTIL);
    if (wert > 0.0 || _ueberwiegend_null(fenster)) return {wert, true};
  }
  double ersatz = 0.0;
  bool found = false;
  for (double v : fenster) {
    if (v >= schnitt && (!found || v < ersatz)) {
      ersatz = v;
      found = true;
    }
  }
  return {ersatz, false};
}

double _ruhepegel(Rms rms) { return _ruhemass(rms).first; }

bool _ueberwiegend_still(Rms rms) {
  if (rms.empty()) return false;
  const std::vector<double> fenster = _fenstermaxima(rms);
  const auto [ruhe, gemessen] = _ruhemass(rms);
  std::vector<double> sorted = fenster;
  std::sort(sorted.begin(), sorted.end());
  double pegel = gemessen ? ruhe : perzentil(sorted, TOR_QUANTIL);
  if (pegel <= 0.0 && !_ueberwiegend_null(fenster)) pegel = ruhe;
  const auto still = std::count_if(fenster.begin(), fenster.end(),
                                   [&](double v) { return v <= pegel * GRUND_ABSTAND; });
  return static_cast<double>(still) / static_cast<double>(fenster.size()) > STILL_MEHRHEIT;
}

double _bezugspegel(Rms input) {
  std::vector<double> clean;
  for (double v : input) {
    if (std::isfinite(v)) clean.push_back(v);
  }
  if (clean.empty()) return 0.0;
  const double hoechst = largest(clean);
  const double sprech = _sprechpegel(clean);
  const double gedeckelt = sprech > 0.0 ? PEGEL_DECKEL * sprech : hoechst;
  const double boden = _ueberwiegend_still(clean) ? _ruhepegel(clean) * GRUND_ABSTAND / REL_THRESHOLD : 0.0;
  return std::min(hoechst, std::max(gedeckelt, boden));
}

}  // namespace quorvel::streaming
