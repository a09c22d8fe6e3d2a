#include "dictation/engines/cpu_engine/leiter.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace quorvel::transcriber {

std::optional<std::vector<double>> temperatur_leiter(double t) {
  if (!(t > 0.0)) {
    return std::nullopt;
  }
  std::vector<double> leiter;
  for (; t <= 1.0001; t += 0.2) {
    leiter.push_back(std::round(std::min(1.0, t) * 100.0) / 100.0);
  }
  return leiter;
}

double kompressionsrate(std::string_view text) {
  if (text.empty()) {
    return 0.0;
  }
  uLongf laenge = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> puffer(laenge);
  if (compress(puffer.data(), &laenge, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())) !=
      Z_OK) {
    return 0.0;
  }
  return static_cast<double>(text.size()) / static_cast<double>(laenge);
}

std::optional<double> _sekunde(std::optional<double> marke) {
  if (!marke || !std::isfinite(*marke)) {
    return std::nullopt;
  }
  return marke;
}

}  // namespace quorvel::transcriber
