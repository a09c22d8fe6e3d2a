#include "dictation/nachbearbeitung_modell/dauer.h"

#include <algorithm>

namespace quorvel::nachbearbeitung_modell {

std::optional<double> dauer_s(const Sprosse& sp, int woerter, double gemm) {
  if (!sp.braucht_modell() || !(gemm > 0.0)) return std::nullopt;
  const double tok = std::max(1.0, static_cast<double>(woerter) * TOKEN_JE_WORT);
  // The compute part (two operations per parameter and token) and the
  // attention, which grows with the square of the tokens.
  const double flop = 2.0 * sp.rechenteil_m * 1e6 * tok +
                      4.0 * tok * tok * static_cast<double>(sp.breite) * static_cast<double>(sp.schichten);
  const double s = flop / (WIRKUNGSGRAD * gemm * 1e9);
  return sp.int8 ? s / 2.0 : s;
}

}  // namespace quorvel::nachbearbeitung_modell
