#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sessions/audio/sitzung_ton/umrechner.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"

// The recognition file spuren.wav written while a session records: 16 kHz,
// 16 bits, one channel per track. It never disturbs the recording: any
// failure switches only this writer off, and saving computes the file from
// the raw tracks instead. Normally the backup thread alone feeds it; the
// finishing step may meet a late pass of that thread, so calls exclude each
// other.
namespace quorvel::sitzung {

class ErkennungMitlauf {
 public:
  // Creates spuren.wav.mitlauf with a header for 0 frames; its errors reach
  // the caller, which then records without it.
  ErkennungMitlauf(std::filesystem::path pfad, std::vector<std::string> namen);

  // One stored piece of track `name` at 48 kHz, `kanaele` interleaved (a
  // stereo piece is folded to its mean); `final` closes that track. Writes
  // what every track has reached. Never raises.
  void nimm(const std::string& name, std::span<const float> ton, int kanaele = 1, bool final = false) noexcept;
  // Writes the rest (shorter tracks end in silence) and gives the file its
  // name; the frames in it, or 0 when there is no file. Never raises.
  std::int64_t fertig() noexcept;
  void verwirf() noexcept;

  bool kaputt() const {
    std::lock_guard l(lock_);
    return kaputt_;
  }
  std::int64_t rahmen() const {
    std::lock_guard l(lock_);
    return rahmen_;
  }
  const std::filesystem::path& pfad() const { return pfad_; }

 private:
  void schreibe(bool alles);

  mutable std::recursive_mutex lock_;
  std::filesystem::path pfad_;
  std::vector<std::string> namen_;
  bool kaputt_ = false;
  std::int64_t rahmen_ = 0;
  std::map<std::string, sitzung_ton::Umrechner> um_;
  std::map<std::string, std::vector<float>> wartet_;
  std::unique_ptr<sitzung_ton::WavSchreiber> ziel_;
};

}  // namespace quorvel::sitzung
