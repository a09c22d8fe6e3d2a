#pragma once

#include "dictation/audio/erkenner.h"

#include <filesystem>
#include <memory>
#include <mutex>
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
inline constexpr std::size_t EINGANG_SAMPLES = KONTEXT_SAMPLES + STUECK_SAMPLES;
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

  bool verfuegbar() const override { return modell_ != nullptr && !ausfall_; }
  // Also forgets a failed run, so a new stream asks the model again.
  void zuruecksetzen() override;
  std::pair<double, bool> block(std::span<const float> samples, double zeit) noexcept override;
  std::exception_ptr ausfall() const override { return ausfall_; }

 private:
  double judge_pieces(std::vector<float> puffer);

  std::shared_ptr<const Stimmmodell> modell_;
  int samplerate_;
  std::vector<float> zustand_;
  std::vector<float> kontext_;
  std::vector<float> rest_;
  bool stimme_ = false;
  std::optional<double> letzte_stimme_;
  std::exception_ptr ausfall_;
};

// The process's one model session, loaded on first use (in the caller's
// thread) and never retried after a failure: none when ONNX Runtime, the
// model file or its contract check fails, so callers fall back to their level
// rule. Every model run holds `sitzung_lock()`.
std::shared_ptr<const Stimmmodell> _sitzung_laden();
std::mutex& sitzung_lock();
// The model file beside the executable (or in its "assets" folders).
std::optional<std::filesystem::path> _modellpfad();
// A model from `datei` with its inputs and outputs checked; none on failure.
std::shared_ptr<const Stimmmodell> modell_aus_datei(const std::filesystem::path& datei) noexcept;
// A detector with fresh state for one stream, on the shared session.
Stimmerkenner holen(int samplerate_quelle = SAMPLERATE);

// Linear resampling of a block to 16 kHz (the block unchanged at 16 kHz).
std::vector<float> auf_16k(std::span<const float> samples, int samplerate);

}  // namespace quorvel::stimmerkenner
