#include "models/perf_governor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quorvel::perf_governor {

MitlaufSchwellen mitlauf_schwellen(double t_fenster) {
  if (t_fenster > 0.0) {
    const auto klasse = optimizer::klassifiziere(t_fenster);
    if (klasse == "A" || klasse == "B") return {0.0, 3.0, 5.0};
  }
  return {45.0, 23.0, 25.0};
}

MitlaufUrteil mitlauf_gate(double t_fenster, std::optional<double> aufnahme_s, bool gewuenscht) {
  if (!gewuenscht) return {false, "perf.reason.mitlauf_aus"};
  if (!(t_fenster > 0.0)) return {false, "perf.reason.mitlauf_unvermessen"};
  if (t_fenster > MITLAUF_GRENZE_S) return {false, "perf.reason.mitlauf_zu_langsam"};
  if (aufnahme_s) {
    const double a = std::isfinite(*aufnahme_s) ? *aufnahme_s : -1.0;
    if (a < 0.0 || a < mitlauf_schwellen(t_fenster).min_aufnahme_s) return {false, "perf.reason.mitlauf_zu_kurz"};
  }
  return {true, "perf.reason.mitlauf_an"};
}

std::optional<std::string> aufnahme_gestoert(std::int64_t aussetzer, std::int64_t overflows, double sekunden) {
  if (overflows > MITLAUF_OVERFLOWS_MAX) return "perf.reason.mitlauf_overflow";
  const double s = std::isfinite(sekunden) ? std::max(0.0, sekunden) : 0.0;
  if (s < MITLAUF_MESSFENSTER_S) return std::nullopt;
  const double rate = static_cast<double>(std::max<std::int64_t>(0, aussetzer)) / (s / 60.0);
  if (rate > MITLAUF_AUSSETZER_JE_MIN) return "perf.reason.mitlauf_aussetzer";
  return std::nullopt;
}

}  // namespace quorvel::perf_governor
