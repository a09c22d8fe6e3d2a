#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

namespace quorvel::core {
class CancelEvent;
}

// Any audio or video file as one block of 32-bit float samples, mono, at
// 16 kHz, read in-process through FFmpeg from its first audio stream. The
// file is only read. With an announced duration the block is allocated once
// and filled in place, so the audio is never held twice while it is read.
namespace quorvel::sprecher::ton {

inline constexpr int RATE = 16000;
inline constexpr std::size_t MAX_SEKUNDEN = 10800;

// Samples that own their storage, which may be longer than the samples
// (the tail of a block allocated for an announced duration).
class Ton {
 public:
  Ton() = default;
  Ton(std::unique_ptr<float[]> daten, std::size_t laenge, std::size_t kapazitaet)
      : daten_(std::move(daten)), laenge_(laenge), kapazitaet_(kapazitaet) {}
  std::span<const float> werte() const { return {daten_.get(), laenge_}; }
  std::size_t size() const { return laenge_; }
  std::size_t kapazitaet() const { return kapazitaet_; }

 private:
  std::unique_ptr<float[]> daten_;
  std::size_t laenge_ = 0;
  std::size_t kapazitaet_ = 0;
};

struct LadeOptionen {
  // Samples after a decoded frame beyond which the file is refused.
  std::size_t max_samples = MAX_SEKUNDEN * RATE;
};

// The expected number of samples for a container's announced duration in
// microseconds: 1 % and one second of headroom; 0 for none or one beyond
// MAX_SEKUNDEN.
std::size_t _erwartete_werte(long long dauer_us) noexcept;

// Raises fehler::SprecherFehler: "datei" ("keine_tonspur" for a file
// without sound, checked before the cancel flag), "abgebrochen" (read once
// per decoded frame), "zu_gross", "zu_kurz" (no samples) or "speicher".
Ton lade_16k(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen = nullptr,
             const LadeOptionen& optionen = {});

}  // namespace quorvel::sprecher::ton
