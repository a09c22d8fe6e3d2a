#pragma once

#include <exception>
#include <span>
#include <utility>

// What the voice verdict asks of a voice detector of one audio stream: the
// detector itself and the early-exit wrapper that stands in for it.
namespace quorvel::erkenner {

class Erkenner {
 public:
  virtual ~Erkenner() = default;
  // False for good when no voice-activity model could be loaded, and after a
  // failed model run until the next reset.
  virtual bool verfuegbar() const = 0;
  // Forgets the stream so far, so nothing of an earlier stream carries over.
  virtual void zuruecksetzen() = 0;
  // (probability 0.0 to 1.0, voice flag) for a block at time `zeit` seconds.
  virtual std::pair<double, bool> block(std::span<const float> samples, double zeit) = 0;
  // True once a wrapper stopped asking the model because the verdict is sure.
  virtual bool abgekuerzt() const { return false; }
  // The error of the run that made the detector unavailable during its
  // stream; none while it measures. Its blocks then answer (0.0, false),
  // which is no verdict on the audio.
  virtual std::exception_ptr ausfall() const { return nullptr; }
};

}  // namespace quorvel::erkenner
