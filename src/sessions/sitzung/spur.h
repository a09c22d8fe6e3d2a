#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/audio/sitzung_ton/konstanten.h"
#include "sessions/sitzung/ordner.h"

namespace quorvel::sitzung_ton {
class PegelZaehler;
}

// One track of a running session in memory: the source thread hands in
// blocks, the writer thread moves them to the track's raw store in pieces of
// about two seconds. The source never waits for the disk; a failed pass puts
// its audio back in front, so nothing is lost or reordered.
namespace quorvel::sitzung {

class ErkennungMitlauf;

inline constexpr int RATE = sitzung_ton::AUFNAHME_RATE;
inline constexpr double STUECK_S = 2.0;
inline constexpr int STILLE_STUECK_S = 10;

// Appends one interleaved block to the track's store and forces it to disk;
// raises audio::SpeicherFehler (or anything else) on failure.
using Ablage = std::function<void(std::span<const float> block)>;

class Spur {
 public:
  // `zaehler` only on the microphone track; `mitlauf` is shared by the
  // tracks of a session and may be null.
  Spur(std::string name, Ablage lager, int kanaele = 1, std::shared_ptr<sitzung_ton::PegelZaehler> zaehler = nullptr,
       std::shared_ptr<ErkennungMitlauf> mitlauf = nullptr);
  ~Spur();
  Spur(const Spur&) = delete;
  Spur& operator=(const Spur&) = delete;

  // On the source thread: `block` holds `kanaele_ein` interleaved channels
  // and is brought to the track's count (mono copied into both channels,
  // stereo averaged). Empty blocks are dropped. Never touches the disk.
  void nimm(std::span<const float> block, int kanaele_ein = 1);
  // `n` frames of silence, in blocks of at most STILLE_STUECK_S; counted
  // and written like captured audio, at level 0.
  void stille(std::int64_t n);
  // Loudest sample since the previous call, 0..1; starts a new window.
  double pegel() noexcept;
  // One backup pass: everything pending once at least STUECK_S is there, or
  // whatever is there with `alles`. Passes of one track never overlap. On a
  // failure before the store took the block the pieces go back in front and
  // the error is raised unchanged.
  void sichere(bool alles = false);

  const std::string& name() const { return name_; }
  int kanaele() const { return kanaele_; }
  std::int64_t gesamt() const { return gesamt_.load(); }
  std::int64_t ausstehend() const;
  const std::shared_ptr<sitzung_ton::PegelZaehler>& zaehler() const { return zaehler_; }
  // The level counter's statistics, an empty map without one; safe beside a
  // backup pass feeding it.
  nlohmann::ordered_json pegel_stand() const;

 private:
  std::string name_;
  Ablage lager_;
  int kanaele_;
  std::shared_ptr<sitzung_ton::PegelZaehler> zaehler_;
  std::shared_ptr<ErkennungMitlauf> mitlauf_;

  std::mutex pass_;           // one pass at a time, held across the store
  mutable std::mutex lock_;   // teile_, n_, spitze_; never held across I/O
  mutable std::mutex zaehler_lock_;
  std::vector<std::vector<float>> teile_;
  std::int64_t n_ = 0;
  double spitze_ = 0.0;
  std::atomic<std::int64_t> gesamt_{0};
};

}  // namespace quorvel::sitzung
