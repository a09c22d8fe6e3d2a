#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The voice filter of the processor pipeline: finds the stretches that carry
// speech, so only those are recognised, and maps times on the joined speech
// back onto the axis of the array that came in.
namespace quorvel::transcriber {

struct Strecke {
  std::size_t anfang = 0;  // samples
  std::size_t ende = 0;
};

// Speech stretches in order; pauses shorter than `min_stille_ms` stay inside
// a stretch, and each stretch is padded a little on both sides.
std::vector<Strecke> sprachstrecken(std::span<const float> audio, int min_stille_ms);

class Zeitachse {
 public:
  explicit Zeitachse(std::vector<Strecke> strecken);
  // The stretches' samples one after another.
  std::vector<float> zusammenfuegen(std::span<const float> audio) const;
  // Seconds on the joined audio to seconds on the original array.
  double original(double sekunden) const;

 private:
  std::vector<Strecke> strecken_;
};

}  // namespace quorvel::transcriber
