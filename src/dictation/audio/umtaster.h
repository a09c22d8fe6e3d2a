#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A running mono stream to 16 kHz: the batch resampler's 63-tap low-pass,
// computed piece by piece with real neighbours across every block seam, then
// linear interpolation onto the 16 kHz grid. The output does not depend on
// how the stream is cut. One instance per stream, one thread at a time.
namespace quorvel::audio {

class Umtaster {
 public:
  explicit Umtaster(int rate);

  // The new source samples; `final` means nothing more comes and computes up
  // to the last sample. Returns the 16 kHz samples that became available.
  std::vector<float> gib(std::span<const float> x, bool final = false);

  int rate() const { return rate_; }
  // Source samples received, and low-passed so far.
  std::int64_t empfangen() const { return rand_ab_ + static_cast<std::int64_t>(rand_.size()); }
  std::int64_t fertig() const { return fertig_; }
  std::int64_t ausgabe() const { return ausgabe_; }

 private:
  std::vector<float> filtern(std::span<const float> roh, std::int64_t roh_ab, std::int64_t a, std::int64_t b,
                             std::int64_t n_ein) const;
  std::vector<float> interpolieren(const std::vector<float>& gefiltert, std::int64_t a, std::int64_t b,
                                   std::int64_t n_ein, bool final);

  int rate_;
  std::vector<float> rand_;
  std::int64_t rand_ab_ = 0;
  std::int64_t fertig_ = 0;
  std::int64_t ausgabe_ = 0;
  double naht_ = 0.0;
};

}  // namespace quorvel::audio
