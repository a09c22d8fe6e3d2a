#include "sessions/sitzung_ki/stuecke.h"

#include <algorithm>

namespace quorvel::sitzung_ki {

int stueck_zeichen_aus_kontext(std::optional<long long> kontext_tokens) {
  if (!kontext_tokens || *kontext_tokens <= 0) return STUECK_ZEICHEN;
  // Far beyond the top anyway; keeps the arithmetic below from overflowing.
  if (*kontext_tokens > 1'000'000'000LL) return MAX_STUECK_ZEICHEN;
  const long long k = *kontext_tokens;
  const long long antwort = std::min<long long>(4096, k / 4);
  const long long frei = (k - antwort - 1500) * ZEICHEN_JE_TOKEN;
  return static_cast<int>(std::clamp<long long>(frei, MIN_STUECK_ZEICHEN, MAX_STUECK_ZEICHEN));
}

}  // namespace quorvel::sitzung_ki
