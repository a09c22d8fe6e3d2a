#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "dictation/audio/ton_speicher.h"
#include "sessions/audio/sitzung_ton/leser.h"

// One track of a session recording on disk: an append-only file of float32
// values (ton.f32) beside its header (meta.json), every piece forced to disk
// before append returns. The length is the file's; nothing to repair after a
// crash. Errors are audio::SpeicherFehler, as with the sealed archive.
namespace quorvel::roh_lager {

inline constexpr const char* DATEI = "ton.f32";
inline constexpr const char* KOPF = "meta.json";
inline constexpr std::uint64_t MIN_FREI = 536870912;  // free space every append leaves

struct Art {
  int sample_rate = 0;  // values per second, the rate times the channels
  bool writable = true;
};

class RohLager : public sitzung_ton::TonLager {
 public:
  // writable: creates the track folder (it must not exist) with its header
  // and an empty track; otherwise opens an existing track after checking its
  // header against the owner and rate. Raises SpeicherFehler, the
  // system's error for the file system, or std::invalid_argument
  // "invalid sample rate".
  RohLager(std::filesystem::path directory, const std::string& owner_key, const Art& art);
  ~RohLager() override;
  RohLager(const RohLager&) = delete;
  RohLager& operator=(const RohLager&) = delete;

  // Appends one piece (interleaved) and returns the new count of values.
  std::int64_t append(std::span<const float> samples);
  // Values start .. end-1, clamped to the track; several threads at once.
  std::vector<float> read(std::int64_t start, std::int64_t end) override;
  std::int64_t size() const { return count_.load(); }
  std::int64_t len() const override { return count_.load(); }
  void close();

  const std::filesystem::path& directory() const { return directory_; }
  const std::string& owner_key() const { return owner_key_; }
  int sample_rate() const { return sample_rate_; }
  bool writable() const { return writable_; }

  static std::string _besitzer(std::string_view owner_key);

 private:
  std::string kopf_text() const;
  void oeffne_schreibend();
  void oeffne_lesend();

  std::filesystem::path directory_;
  std::string owner_key_;
  int sample_rate_;
  bool writable_;
  // Appends and close exclusive, reads shared: reads of one track run in
  // parallel and only a close waits for them.
  mutable std::shared_mutex lock_;
  std::atomic<bool> failed_{false};
  std::atomic<std::int64_t> count_{0};
  int fd_ = -1;
};

// Whether `ordner` holds a raw track (a regular ton.f32); the header is not
// consulted.
bool ist_roh(const std::filesystem::path& ordner);

}  // namespace quorvel::roh_lager
