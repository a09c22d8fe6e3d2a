#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The narrow boundary between the processor engine and the Whisper
// transcription pipeline behind it: one operation that creates a model and
// one that transcribes an array. Another pipeline (CTranslate2) replaces the
// implementation behind these two and nothing else.
namespace quorvel::transcriber {

struct ModellAuftrag {
  std::string name{};  // size name, repository identifier or local model path
  std::string device = "cpu";
  std::string compute_type{};
  int cpu_threads = 4;
  std::optional<std::string> download_root{};
};

struct PipelineAufruf {
  std::optional<std::string> language;  // absent: detect
  std::optional<std::string> initial_prompt;
  bool vad = true;
  std::optional<int> min_silence_ms;  // the voice filter's, when it is on
  int beam_size = 5;
  bool condition_on_previous_text = false;
  // Absent: the pipeline's own ladder 0.0, 0.2, ... 1.0.
  std::optional<std::vector<double>> temperatures;
};

// A model time mark as the pipeline gives it: absent or any double.
struct RohSegment {
  std::optional<double> start;
  std::optional<double> end;
  std::optional<std::string> text;
};

struct PipelineErgebnis {
  std::vector<RohSegment> segmente;  // times on the axis of the array passed in
  std::optional<std::string> language;
};

// The segments' texts joined as they came.
std::string text_von(const PipelineErgebnis& ergebnis);

class PipelineModell {
 public:
  virtual ~PipelineModell() = default;
  virtual PipelineErgebnis transcribe(std::span<const float> audio, const PipelineAufruf& aufruf) = 0;
};

// On whisper.cpp's library: the ggml model file that the name stands for.
std::shared_ptr<PipelineModell> erstelle_whisper_modell(const ModellAuftrag& auftrag);

// Where a model name points on disk: an existing file as it is, a folder's
// ggml-model.bin, else ggml-<name>.bin in the download folder ("turbo" is
// large-v3-turbo). The library reads no other form and downloads nothing.
std::filesystem::path ggml_datei(const ModellAuftrag& auftrag);

}  // namespace quorvel::transcriber
