#pragma once

#include "dictation/audio/erkenner.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

// The voice detector of one audio stream. The model (shared by every stream)
// judges pieces of 512 samples at 16 kHz with the 64 samples before them; the
// detector keeps the stream's recurrent state, context, leftover samples and
// voice flag between calls.
namespace quorvel::stimmerkenner {

inline constexpr int SAMPLERATE = 16000;
inline constexpr std::size_t STUECK_SAMPLES = 512;
inline constexpr std::size_t KONTEXT_SAMPLES = 64;
inline constexpr double SCHWELLE = 0.5;
inline constexpr double NACHHALTEN_S = 0.25;

// The loaded voice-activity model. `zustand` is the stream's recurrent state,
// sized by zustand_groesse() and zeroed at a reset; the model updates it.
class Stimmmodell {
 public:
  virtual ~Stimmmodell() = default;
  virtual std::size_t zustand_groesse() const = 0;
  // `eingabe` holds KONTEXT_SAMPLES + STUECK_SAMPLES samples.
  virtual double wahrscheinlichkeit(std::span<const float> eingabe,
                                    std::vector<float>& zustand) const = 0;
};

class Stimmerkenner : public erkenner::Erkenner {
 public:
  // Without a model (none could be loaded) every block answers (0.0, false).
  explicit Stimmerkenner(std::shared_ptr<const Stimmmodell> modell, int samplerate = SAMPLERATE);

  bool verfuegbar() const override { return modell_ != nullptr; }
  void zuruecksetzen() override;
  std::pair<double, bool> block(std::span<const float> samples, double zeit) noexcept override;

 private:
  double judge_pieces();

  std::shared_ptr<const Stimmmodell> modell_;
  int samplerate_;
  std::vector<float> zustand_;
  std::vector<float> kontext_;
  std::vector<float> rest_;
  bool stimme_ = false;
  std::optional<double> letzte_stimme_;
};

// Linear resampling of a block to 16 kHz (the block unchanged at 16 kHz).
std::vector<float> auf_16k(std::span<const float> samples, int samplerate);

}  // namespace quorvel::stimmerkenner
