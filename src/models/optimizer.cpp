#include "models/optimizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "core/paths.h"

namespace quorvel::optimizer {

double _median(std::vector<double> werte) {
  if (werte.empty()) return 0.0;
  std::sort(werte.begin(), werte.end());
  const std::size_t k = werte.size();
  if (k % 2 == 1) return werte[k / 2];
  return 0.5 * (werte[k / 2 - 1] + werte[k / 2]);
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

namespace {
std::mutex bench_wav_mutex;
std::filesystem::path bench_wav_seam;
}  // namespace

std::filesystem::path bench_wav_path() {
  std::lock_guard lock(bench_wav_mutex);
  return bench_wav_seam.empty() ? paths::app_root() / "assets" / "bench30.wav" : bench_wav_seam;
}

void set_bench_wav_for_tests(std::filesystem::path pfad) {
  std::lock_guard lock(bench_wav_mutex);
  bench_wav_seam = std::move(pfad);
}

}  // namespace quorvel::optimizer
