#include "core/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel::wav {
namespace {

void u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

}  // namespace

std::string pcm16(std::span<const float> audio, int sr) {
  const auto daten = static_cast<std::uint32_t>(audio.size() * 2);
  std::string out;
  out.reserve(44 + daten);
  out += "RIFF";
  u32(out, 36 + daten);
  out += "WAVEfmt ";
  u32(out, 16);
  u16(out, 1);
  u16(out, 1);
  u32(out, static_cast<std::uint32_t>(sr));
  u32(out, static_cast<std::uint32_t>(sr) * 2);
  u16(out, 2);
  u16(out, 16);
  out += "data";
  u32(out, daten);
  for (float s : audio) {
    double x = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(x * 32767.0))));
  }
  return out;
}

}  // namespace quorvel::wav
