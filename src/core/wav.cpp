#include "core/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace quorvel::wav {
namespace {

void u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

std::uint32_t le(std::string_view d, std::size_t o, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[o + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

Kopf kopf(const Leser& lies) {
  const std::string riff = lies(0, 12);
  if (riff.size() < 12 || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0) {
    throw Fehler("file does not start with RIFF id");
  }
  Kopf k;
  bool fmt = false;
  for (std::uint64_t o = 12;;) {
    const std::string chunk = lies(o, 8);
    if (chunk.size() < 8) throw Fehler("fmt chunk and/or data chunk missing");
    const std::uint32_t laenge = le(chunk, 4, 4);
    if (chunk.compare(0, 4, "fmt ") == 0) {
      const std::string f = lies(o + 8, 16);
      if (f.size() < 16) throw Fehler("fmt chunk cut off");
      if (le(f, 0, 2) != 1) throw Fehler("unknown format");
      k.kanaele = static_cast<int>(le(f, 2, 2));
      k.rate = static_cast<int>(le(f, 4, 4));
      k.breite = static_cast<int>((le(f, 14, 2) + 7) / 8);
      if (k.kanaele == 0) throw Fehler("bad # of channels");
      if (k.breite == 0) throw Fehler("bad sample width");
      fmt = true;
    } else if (chunk.compare(0, 4, "data") == 0) {
      if (!fmt) throw Fehler("data chunk before fmt chunk");
      k.daten_ab = o + 8;
      k.daten_bytes = laenge;
      k.frames = laenge / static_cast<std::uint64_t>(k.kanaele * k.breite);
      return k;
    }
    o += 8 + laenge + (laenge & 1);
  }
}

std::string kopf16(std::uint32_t daten_bytes, int sr) {
  std::string out;
  out.reserve(44);
  out += "RIFF";
  u32(out, 36 + daten_bytes);
  out += "WAVEfmt ";
  u32(out, 16);
  u16(out, 1);
  u16(out, 1);
  u32(out, static_cast<std::uint32_t>(sr));
  u32(out, static_cast<std::uint32_t>(sr) * 2);
  u16(out, 2);
  u16(out, 16);
  out += "data";
  u32(out, daten_bytes);
  return out;
}

std::string pcm16(std::span<const float> audio, int sr) {
  const auto daten = static_cast<std::uint32_t>(audio.size() * 2);
  std::string out = kopf16(daten, sr);
  out.reserve(44 + daten);
  for (float s : audio) {
    double x = std::isnan(s) ? 0.0 : std::clamp(static_cast<double>(s), -1.0, 1.0);
    u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::trunc(x * 32767.0))));
  }
  return out;
}

}  // namespace quorvel::wav
