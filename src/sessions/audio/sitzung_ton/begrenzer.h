#pragma once

#include <vector>

#include "sessions/audio/sitzung_ton/konstanten.h"

// The look-ahead soft limiter of the mixed file: the gain falls 5 ms before
// a peak, holds 40 ms and comes back over a nine-block average; all channels
// share one gain. A frame's gain depends only on the block peaks from 45
// blocks before to 10 after it, so pieces limited with RAND frames of
// margin join without a seam. Pure; any thread.
namespace quorvel::sitzung_ton {

inline constexpr int VOR = 5;
inline constexpr int NACH = 40;
inline constexpr int GLATT = 4;

struct Begrenzt {
  std::vector<float> x;
  // The strongest reduction applied (1.0 = none).
  double staerkste = 1.0;
};

// `x` interleaved with `kanaele` channels, a whole number of BLOCKs of
// frames (else std::invalid_argument). Where no block peak lies above
// `decke`, `x` comes back untouched.
Begrenzt begrenze(std::vector<float> x, int kanaele, double decke);

}  // namespace quorvel::sitzung_ton
