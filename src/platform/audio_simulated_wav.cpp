#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/audio_simulated.h"

// The WAV source of the simulated devices: 16-bit PCM or 32-bit float.
namespace quorvel::platform::audio {
namespace {

std::uint32_t le32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

std::uint16_t le16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    (static_cast<unsigned char>(p[1]) << 8));
}

[[noreturn]] void falsch() { throw std::runtime_error("WAV-Datei nicht lesbar"); }

}  // namespace

SimQuelle SimQuelle::aus_wav(const std::filesystem::path& datei) {
  std::ifstream in(datei, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) falsch();
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    falsch();
  }
  SimQuelle q;
  q.art = Art::Wav;
  int format = 0, bits = 0;
  bool have_fmt = false;
  for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
    const std::string id = bytes.substr(pos, 4);
    const std::size_t len = le32(bytes.data() + pos + 4);
    const char* body = bytes.data() + pos + 8;
    if (pos + 8 + len > bytes.size()) falsch();
    if (id == "fmt " && len >= 16) {
      format = le16(body);
      q.wav_kanaele = le16(body + 2);
      q.wav_rate = static_cast<int>(le32(body + 4));
      bits = le16(body + 14);
      have_fmt = true;
    } else if (id == "data" && have_fmt) {
      if (format == 1 && bits == 16) {
        for (std::size_t i = 0; i + 1 < len; i += 2) {
          q.wav.push_back(static_cast<float>(static_cast<std::int16_t>(le16(body + i))) / 32768.0f);
        }
      } else if (format == 3 && bits == 32) {
        for (std::size_t i = 0; i + 3 < len; i += 4) {
          const std::uint32_t raw = le32(body + i);
          float f;
          std::memcpy(&f, &raw, sizeof f);
          q.wav.push_back(f);
        }
      } else {
        falsch();
      }
      if (q.wav_kanaele <= 0 || q.wav_rate <= 0) falsch();
      return q;
    }
    pos += 8 + len + (len & 1);
  }
  falsch();
}

}  // namespace quorvel::platform::audio
