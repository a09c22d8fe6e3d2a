#pragma once

#include "notes/sprachnotizen/wav.h"

#include <span>
#include <vector>

// The microphone side of the voice notes: device streams at their own rate
// brought to 16 kHz. Qt-free; includes notes, core and platform.
namespace quorvel::sprachnotizen::mikrofon {

// A continuous signal from a device's rate to 16 kHz, block by block, with
// the same result however the signal is cut: a moving average against
// aliasing when lowering, then linear interpolation.
class Umtaster {
 public:
  explicit Umtaster(double von, double nach = wav::ABTASTRATE);
  wav::Audio schieben(std::span<const float> block);

  long long von() const { return von_; }
  long long nach() const { return nach_; }
  int breite() const { return breite_; }
  double schritt() const { return schritt_; }

 private:
  long long von_;
  long long nach_;
  double schritt_;
  int breite_;
  std::vector<double> filter_rest_;
  std::vector<double> puffer_;
  double t_ = 0.0;
};

}  // namespace quorvel::sprachnotizen::mikrofon
