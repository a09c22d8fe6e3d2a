#pragma once

#include "dictation/audio/erkenner.h"

#include <condition_variable>
#include <cstdint>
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

// A lock handed out in the order it was asked for. A file analysis re-takes
// the session lock some 31 times per second of audio; with a plain mutex the
// re-taking thread would mostly win and the live detector could wait for the
// whole file.
class Ticketsperre {
 public:
  void lock();
  void unlock();
  // Threads waiting for their turn (the holder not counted).
  std::uint64_t wartende();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t gezogen_ = 0;
  std::uint64_t dran_ = 0;
};

// The process's one model session, loaded on first use (in the caller's
// thread) and never retried after a failure: none when ONNX Runtime, the
// model file or its contract check fails, so callers fall back to their level
// rule. Every model run holds `sitzung_lock()`.
//
// Two model contracts load: the published file's (audio [1, 576], one state
// [2, 1, 128] and the sample rate as a scalar) and the older form with the
// two states apart (audio [1, 576], h and c each [1, 1, 128], no rate
// input). Either way the model's state is 2 x 128 floats, h before c.
std::shared_ptr<const Stimmmodell> _sitzung_laden();
Ticketsperre& sitzung_lock();
// The model file beside the executable (or in its "assets" folders).
std::optional<std::filesystem::path> _modellpfad();
// A model from `datei` with its inputs and outputs checked; none on failure.
std::shared_ptr<const Stimmmodell> modell_aus_datei(const std::filesystem::path& datei) noexcept;
// A detector with fresh state for one stream, on the shared session.
Stimmerkenner holen(int samplerate_quelle = SAMPLERATE);

// Linear resampling of a block to 16 kHz (the block unchanged at 16 kHz).
std::vector<float> auf_16k(std::span<const float> samples, int samplerate);

}  // namespace quorvel::stimmerkenner
