#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "dictation/engines/parakeet/frist.h"
#include "dictation/engines/parakeet/runner.h"
#include "dictation/engines/parakeet/stuecke.h"
#include "dictation/engines/recogniser.h"

// The lightweight recogniser for weak machines: Parakeet TDT on ONNX Runtime,
// every load and recognition on a background thread under a deadline, and a
// stop that never waits and ends the recognition in flight.
namespace quorvel::parakeet {

struct ParakeetArgs {
  std::optional<std::string> modell_dir{};
  std::optional<std::string> laufzeit_dir{};
  std::optional<std::string> language{};
  std::optional<int> cpu_threads{};
  std::optional<std::string> quantisierung{};
  std::optional<int> beam_size{};
};

// How the model is loaded and the runtime brought up; tests hand in their own.
struct Runner {
  std::function<std::shared_ptr<Modell>(const LadeAuftrag&)> laden = lade_onnx_modell;
  std::function<void()> laufzeit = laufzeit_laden;
};

using ModellZelle = std::shared_ptr<std::atomic<std::shared_ptr<Modell>>>;

class ParakeetEngine : public recogniser::Recogniser {
 public:
  explicit ParakeetEngine(const ParakeetArgs& args = {}, Runner runner = {});

  std::string kind() const override { return "ParakeetEngine"; }
  bool loaded() const override { return _model->load() != nullptr; }
  void ensure_loaded() override;
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const recogniser::Aufruf& aufruf = {}) override;
  void stop() noexcept override;

  // It takes the prompt and ignores it; readable without an engine.
  static constexpr bool NUTZT_INITIAL_PROMPT_KLASSE = false;
  bool NUTZT_INITIAL_PROMPT() const override { return NUTZT_INITIAL_PROMPT_KLASSE; }
  std::optional<int> cpu_threads() const override { return cpu_threads_; }

  const std::string& modell_dir() const { return modell_dir_; }
  const std::string& laufzeit_dir() const { return laufzeit_dir_; }
  const std::string& language() const { return language_; }
  const std::string& quantisierung() const { return quantisierung_; }
  int beam_size() const { return beam_size_.load(); }
  void set_beam_size(int breite) override { beam_size_.store(breite); }

 private:
  void _laden();
  std::pair<long, AbbruchMarke> _lauf_anmelden();
  void _lauf_abmelden(const AbbruchMarke& abbruch);
  [[noreturn]] void _kaputt_werfen() const;
  std::string _sprache(const std::optional<std::string>& language) const;

  std::string modell_dir_, laufzeit_dir_, language_, quantisierung_;
  // Set by the settings application while the engine runs; read per request.
  std::atomic<int> beam_size_;
  int cpu_threads_;
  Runner runner_;

  // Shared with recognition runs, which may outlive the engine.
  ModellZelle _model = std::make_shared<std::atomic<std::shared_ptr<Modell>>>();
  std::atomic<std::shared_ptr<const std::string>> _kaputt;  // set: broken for good
  std::recursive_mutex _load_lock;
  std::mutex _zustand;  // after _load_lock, never before it
  std::set<AbbruchMarke> _laeufe;
  long _gen = 0;
};

// A runner answer as text: nothing heard gives "", text is trimmed, bytes
// that are no valid UTF-8 throw Unbrauchbar.
std::string pruefe(const Antwort& ergebnis);

}  // namespace quorvel::parakeet
