#include <cmath>

#include "phone/abschrift/abschrift.h"
#include "phone/dekoder/dekoder.h"

namespace quorvel::handy::abschrift {

std::vector<std::span<const float>> teile(std::span<const float> audio, double stueck_sekunden) {
  const auto n = static_cast<std::int64_t>(stueck_sekunden * dekoder::ZIEL_RATE);
  const auto such = static_cast<std::int64_t>(SUCHFENSTER_SEKUNDEN * dekoder::ZIEL_RATE);
  const auto N = static_cast<std::int64_t>(audio.size());
  const auto r = static_cast<std::int64_t>(RAHMEN);
  if (n <= 0 || N <= n + n / 5) return {audio};
  std::vector<std::span<const float>> stuecke;
  std::int64_t start = 0;
  while (N - start > n + n / 5) {
    std::int64_t ende = start + n;
    const std::int64_t lo = std::max(start + r, ende - such);
    const std::int64_t n_rahmen = (ende - lo) / r;
    if (n_rahmen >= 1) {
      std::int64_t leise = 0;
      double kleinste = 0;
      for (std::int64_t i = 0; i < n_rahmen; ++i) {
        double summe = 0;
        for (std::int64_t j = 0; j < r; ++j) {
          const double x = audio[static_cast<std::size_t>(lo + i * r + j)];
          summe += x * x;
        }
        const double rms = std::sqrt(summe / static_cast<double>(r));
        if (i == 0 || rms < kleinste) {
          kleinste = rms;
          leise = i;
        }
      }
      ende = lo + leise * r + r / 2;
    }
    stuecke.push_back(audio.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(ende - start)));
    start = ende;
  }
  stuecke.push_back(audio.subspan(static_cast<std::size_t>(start)));
  return stuecke;
}

}  // namespace quorvel::handy::abschrift
