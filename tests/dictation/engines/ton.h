#pragma once

#include <cmath>
#include <vector>

namespace quorvel::testing {

// `sekunden` of 16 kHz audio: silence with a tone from `von` to `bis`.
inline std::vector<float> ton(double sekunden, double von = 0.0, double bis = -1.0) {
  std::vector<float> a(static_cast<std::size_t>(sekunden * 16000), 0.0f);
  if (bis < 0) bis = sekunden;
  for (std::size_t i = static_cast<std::size_t>(von * 16000); i < static_cast<std::size_t>(bis * 16000) && i < a.size();
       ++i) {
    a[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000.0));
  }
  return a;
}

}  // namespace quorvel::testing
