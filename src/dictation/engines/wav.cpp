#include "dictation/engines/wav.h"

#include "core/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel::engines {
namespace {

std::uint32_t lies32(std::string_view d, std::size_t o) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[o + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::string to_wav_bytes(std::span<const float> audio, int sr) { return wav::pcm16(audio, sr); }

double audio_sekunden(std::string_view wav) noexcept {
  if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") return 0.0;
  std::uint32_t rate = 0, block = 0;
  for (std::size_t o = 12; o + 8 <= wav.size();) {
    std::string_view id = wav.substr(o, 4);
    std::uint32_t laenge = lies32(wav, o + 4);
    if (id == "fmt " && o + 24 <= wav.size()) {
      rate = lies32(wav, o + 12);
      block = static_cast<unsigned char>(wav[o + 20]) | (static_cast<unsigned char>(wav[o + 21]) << 8);
    } else if (id == "data") {
      if (block == 0) return 0.0;
      std::uint64_t frames = std::min<std::uint64_t>(laenge, wav.size() - o - 8) / block;
      return static_cast<double>(frames) / static_cast<double>(rate == 0 ? 1 : rate);
    }
    o += 8 + laenge + (laenge & 1);
  }
  return 0.0;
}

}  // namespace quorvel::engines
