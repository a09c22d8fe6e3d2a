#pragma once

#include <array>
#include <cstdint>

// PCG64 (128-bit LCG state, XSL-RR output) seeded through the usual
// seed-sequence mixing of an integer seed, with 24-bit single-precision
// uniforms drawn from 32-bit halves of the 64-bit outputs (low half first).
namespace quorvel::ui_qml::lichtkreis {

class Pcg64 {
 public:
  explicit Pcg64(std::uint64_t saat);

  std::uint64_t next64();
  std::uint32_t next32();
  // Uniform in [0, 1) with 24-bit resolution.
  float next_float() { return static_cast<float>(next32() >> 8) * (1.0f / 16777216.0f); }

  // The four 64-bit words the seed sequence gives for a seed (state high,
  // state low, increment high, increment low).
  static std::array<std::uint64_t, 4> saatfolge(std::uint64_t saat);

 private:
  using u128 = unsigned __int128;
  void schritt() { zustand_ = zustand_ * MULT + inc_; }
  static constexpr u128 MULT =
      (static_cast<u128>(0x2360ed051fc65da4ULL) << 64) | static_cast<u128>(0x4385df649fccf645ULL);
  u128 zustand_ = 0;
  u128 inc_ = 0;
  bool halb_da_ = false;
  std::uint32_t halb_ = 0;
};

}  // namespace quorvel::ui_qml::lichtkreis
