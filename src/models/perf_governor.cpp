#include "models/perf_governor.h"

#include <algorithm>

namespace quorvel::perf_governor {

std::optional<std::string> aufnahme_gestoert(long aussetzer, long overflows, double sekunden) {
  if (overflows > MITLAUF_OVERFLOWS_MAX) return "perf.reason.mitlauf_overflow";
  const double s = std::max(0.0, sekunden);
  if (!(s >= MITLAUF_MESSFENSTER_S)) return std::nullopt;
  const double je_minute = static_cast<double>(std::max(0L, aussetzer)) / (s / 60.0);
  if (je_minute > MITLAUF_AUSSETZER_JE_MIN) return "perf.reason.mitlauf_aussetzer";
  return std::nullopt;
}

}  // namespace quorvel::perf_governor
