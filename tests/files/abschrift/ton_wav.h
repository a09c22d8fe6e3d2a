#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "test_files.h"

namespace quorvel::testing {

// A PCM WAV with a 440 Hz tone in every channel.
inline void ton_wav(const std::filesystem::path& p, int rate, int kanaele, double sekunden) {
  const auto n = static_cast<std::int64_t>(rate * sekunden);
  std::string d;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    for (int c = 0; c < kanaele; ++c) d.append(reinterpret_cast<const char*>(&v), 2);
  }
  std::string k = "RIFF";
  auto lege = [&](std::uint32_t v, int b) {
    for (int i = 0; i < b; ++i) k.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  lege(static_cast<std::uint32_t>(36 + d.size()), 4);
  k += "WAVEfmt ";
  lege(16, 4);
  lege(1, 2);
  lege(static_cast<std::uint32_t>(kanaele), 2);
  lege(static_cast<std::uint32_t>(rate), 4);
  lege(static_cast<std::uint32_t>(rate * kanaele * 2), 4);
  lege(static_cast<std::uint32_t>(kanaele * 2), 2);
  lege(16, 2);
  k += "data";
  lege(static_cast<std::uint32_t>(d.size()), 4);
  write_file(p, k + d);
}

}  // namespace quorvel::testing
