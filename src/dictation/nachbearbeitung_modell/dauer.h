#pragma once

#include <optional>

#include "dictation/nachbearbeitung_modell/stufen.h"

// The expected time of a rung, from the machine's measured matrix-product
// speed alone, so every rung can show its cost before anything is downloaded.
namespace quorvel::nachbearbeitung_modell {

// Seconds per dictation of `woerter` words at `gemm` GFLOP/s; none for a rung
// without model or an unmeasured machine (gemm at most 0).
std::optional<double> dauer_s(const Sprosse& sp, int woerter = BEZUGSWOERTER, double gemm = 0.0);

}  // namespace quorvel::nachbearbeitung_modell
