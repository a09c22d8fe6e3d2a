#include <algorithm>
#include <cstdint>

#include "app/diktat/einmalweg.h"
#include "core/wortzahl.h"
#include "dictation/audio/aufnahme_speicher.h"

namespace quorvel::diktat {

long long woerter_in(std::string_view text) noexcept { return static_cast<long long>(wortzahl::zaehle(text)); }

std::span<const float> ton_ganz(const DiktatTon& audio, std::vector<float>& puffer) {
  if (!audio) return {};
  if (!audio->archiv) return audio->ton;
  const auto gesamt = audio->archiv->size();
  const auto schritt = static_cast<std::int64_t>(aufnahme_speicher::MAX_LESUNG_S * 16000);
  puffer.clear();
  puffer.reserve(static_cast<std::size_t>(gesamt));
  for (std::int64_t ab = 0; ab < gesamt; ab += schritt) {
    const auto teil = audio->archiv->read(ab, std::min(gesamt, ab + schritt));
    puffer.insert(puffer.end(), teil.begin(), teil.end());
  }
  return puffer;
}

}  // namespace quorvel::diktat
