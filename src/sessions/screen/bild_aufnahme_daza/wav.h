#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

// The session's WAV for the join, read block by block: 16-bit PCM in a
// RIFF file or in the RF64 form, whose `ds64` chunk carries sizes beyond
// 4 GB.
namespace quorvel::bild_aufnahme_daza {

// A file that is no 16-bit PCM WAV.
class FormatFehler : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class _GrosseWav {
 public:
  // Raises FormatFehler ("kein WAV", "kein Ton gefunden", "Ton muss 16 Bit
  // sein", "WAV-Kopf zu kurz") or std::system_error when the file cannot be
  // read. Only the numbers needed are read from `fmt ` and `ds64`, and the
  // frame size must be channels x 2 bytes.
  explicit _GrosseWav(const std::filesystem::path& pfad);

  int getnchannels() const { return kanaele_; }
  int getframerate() const { return static_cast<int>(rate_); }
  int getsampwidth() const { return 2; }
  // Up to `n` whole frames; a partial frame at the end of the data is
  // dropped. Empty at the end and after it.
  std::vector<std::uint8_t> readframes(std::size_t n);

 private:
  struct Zu {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Zu> f_;
  std::uint16_t kanaele_ = 0;
  std::uint32_t rate_ = 0;
  std::uint16_t block_ = 0;
  std::uint64_t rest_ = 0;
};

std::unique_ptr<_GrosseWav> _oeffne_wav(const std::filesystem::path& pfad);

}  // namespace quorvel::bild_aufnahme_daza
