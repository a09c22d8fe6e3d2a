#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "dictation/engines/parakeet/konstanten.h"

namespace quorvel::parakeet {

using Grenze = std::pair<std::size_t, std::size_t>;  // samples a up to b, b excluded

// Cuts a recording into consecutive pieces near every `ziel_s` seconds, each
// cut in the middle of the quietest 50 ms frame within `spanne_s` of the
// target. A recording of at most ziel + spanne stays one piece. Pure.
// Needs ziel_s * 16000 >= 1 and 0 <= spanne_s <= ziel_s; others are clamped.
std::vector<Grenze> stuecke(std::span<const float> wav, double ziel_s = ZIEL_STUECK_S,
                            double spanne_s = SPANNE_S);

}  // namespace quorvel::parakeet
