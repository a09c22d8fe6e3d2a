#pragma once

#include <utility>
#include <vector>

namespace quorvel::streaming {

// A frame-level series written as runs of (frames, level).
inline std::vector<double> band(std::initializer_list<std::pair<int, double>> runs) {
  std::vector<double> out;
  for (auto [n, v] : runs) out.insert(out.end(), n, v);
  return out;
}

}  // namespace quorvel::streaming
