#pragma once

#include <cstdint>
#include <random>

// The pill's source of random shapes. Seedable, so a shape that must stay
// the same in every frame of one voice onset can be drawn again from the
// onset's seed, and tests get the same shapes every run.
namespace quorvel::ui::pill {

class Zufall {
 public:
  explicit Zufall(std::uint64_t saat) : erzeuger_(saat) {}
  // Uniform in [0, 1), the same sequence for the same seed on every machine.
  double gleich() { return static_cast<double>(erzeuger_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 erzeuger_;
};

}  // namespace quorvel::ui::pill
