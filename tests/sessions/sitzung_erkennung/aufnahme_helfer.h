#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/zufall.h"

// Recordings of the tests' own: 16-bit PCM WAVs whose every window of 480
// frames holds one steady sample value per channel, so each window's level
// is that value / 32768.
namespace quorvel::sitzung_erkennung::testing {

struct Ordner {
  std::filesystem::path pfad = std::filesystem::temp_directory_path() /
                               ("quorvel-erkennung-" + std::to_string(::getpid()) + "-" + zufall::hex(6));
  Ordner() { std::filesystem::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    std::filesystem::remove_all(pfad, ec);
  }
};

inline void le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// `wert(frame, kanal)` gives each sample.
inline std::filesystem::path wav(const std::filesystem::path& p, std::int64_t rahmen, int kanaele,
                                 const std::function<std::int16_t(std::int64_t, int)>& wert, int rate = 16000,
                                 int bits = 16) {
  const int block = kanaele * bits / 8;
  std::string s = "RIFF";
  le(s, 36 + static_cast<std::uint64_t>(rahmen * block), 4);
  s += "WAVEfmt ";
  le(s, 16, 4);
  le(s, 1, 2);
  le(s, static_cast<std::uint64_t>(kanaele), 2);
  le(s, static_cast<std::uint64_t>(rate), 4);
  le(s, static_cast<std::uint64_t>(rate * block), 4);
  le(s, static_cast<std::uint64_t>(block), 2);
  le(s, static_cast<std::uint64_t>(bits), 2);
  s += "data";
  le(s, static_cast<std::uint64_t>(rahmen * block), 4);
  for (std::int64_t i = 0; i < rahmen; ++i) {
    for (int k = 0; k < kanaele; ++k) le(s, static_cast<std::uint16_t>(wert(i, k)), bits / 8);
  }
  std::ofstream(p, std::ios::binary) << s;
  return p;
}

}  // namespace quorvel::sitzung_erkennung::testing
