#include "core/perzentil.h"

#include <algorithm>
#include <cmath>

namespace quorvel::zahl {

double perzentil_sortiert(std::span<const double> s, double p) {
  if (s.empty()) return 0.0;
  const double h = p / 100.0 * static_cast<double>(s.size() - 1);
  const double ganz = std::floor(h);
  const auto i = static_cast<std::size_t>(ganz);
  if (i + 1 >= s.size()) return s.back();
  return s[i] + (h - ganz) * (s[i + 1] - s[i]);
}

double perzentil(std::vector<double> werte, double p) {
  std::sort(werte.begin(), werte.end());
  return perzentil_sortiert(werte, p);
}

}  // namespace quorvel::zahl
