#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "sessions/audio/sitzung_ton/konstanten.h"

// The zero-phase FIR high-pass that takes direct current and rumble out of
// the microphone track before it is mixed. The caller hands over HP_VORLAUF
// real neighbouring samples on each side, so consecutive pieces join
// without a seam.
namespace quorvel::sitzung_ton {

// The 4097 taps for `rate`, cached per rate; any thread.
std::shared_ptr<const std::vector<double>> _hochpass_daza(int rate);

// len(x) - 4096 samples (empty for 4096 or fewer); output i belongs to
// input i + 2048.
std::vector<float> hochpass(std::span<const float> x, int rate = AUFNAHME_RATE);

// Kernels and spectra held by the caches (for tests of the caching).
std::size_t _hochpass_spektren();

}  // namespace quorvel::sitzung_ton
