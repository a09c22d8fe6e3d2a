#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dictation/engines/cpu_engine/pipeline.h"
#include "dictation/engines/recogniser.h"

// The processor engine: a Whisper model in the program's own process,
// loaded on first use and dropped (memory given back) when idle.
namespace quorvel::transcriber {

struct WhisperArgs {
  std::string model = "large-v3-turbo";
  std::string compute_type = "int8";
  std::optional<int> cpu_threads{};
  std::optional<std::string> download_root{};
  std::optional<int> beam_size = 5;
};

// The pinned legacy models of the model catalogue and their provisioning;
// the model management hands these in. Default: none pinned, nothing
// provided.
struct LegacyModelle {
  std::function<bool(const std::string&)> ist_legacy = [](const std::string&) { return false; };
  // (identifier, cache_root) -> the local folder; throws on failure.
  std::function<std::filesystem::path(const std::string&, const std::optional<std::string>&)> bereitstellen;
  std::string turbo_kennung;  // the entry holding the large-v3-turbo conversion
};

// How the pipeline creates a model; tests hand in their own.
using ModellFabrik = std::function<std::shared_ptr<PipelineModell>(const ModellAuftrag&)>;

class WhisperEngine : public recogniser::Recogniser {
 public:
  explicit WhisperEngine(WhisperArgs args = {}, ModellFabrik fabrik = erstelle_whisper_modell,
                         LegacyModelle legacy = {});

  std::string kind() const override { return "WhisperEngine"; }
  bool loaded() const override { return _model.load() != nullptr; }
  void ensure_loaded() override;
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float> audio,
                                                                const recogniser::Aufruf& aufruf = {}) override;
  void stop() override;

  bool bietet_segmente() const override { return true; }
  recogniser::Ergebnis transcribe_segmente(std::span<const float> audio, const recogniser::Aufruf& aufruf = {}) override;

  std::optional<std::string> model_name() const override { return model_name_; }
  std::optional<std::string> compute_type() const override { return compute_type_; }
  std::optional<int> cpu_threads() const override { return cpu_threads_; }
  int beam_size() const { return beam_size_.load(); }
  void set_beam_size(int breite) override { beam_size_.store(breite); }
  const std::optional<std::string>& download_root() const { return download_root_; }

 private:
  std::shared_ptr<PipelineModell> _build_model(const std::string& name);
  std::shared_ptr<PipelineModell> _erstellen(const std::string& name_oder_ordner);
  recogniser::Ergebnis _transcribe(std::span<const float> audio, const recogniser::Aufruf& aufruf);

  std::string model_name_;
  std::string compute_type_;
  int cpu_threads_;
  std::optional<std::string> download_root_;
  // Set by the settings application while the engine runs; read per request.
  std::atomic<int> beam_size_;
  ModellFabrik fabrik_;
  LegacyModelle legacy_;

  std::atomic<std::shared_ptr<PipelineModell>> _model;
  std::mutex _load_lock;
};

}  // namespace quorvel::transcriber
