#include "dictation/engines/recogniser.h"

#include <stdexcept>

namespace quorvel::recogniser {

Ergebnis Recogniser::transcribe_segmente(std::span<const float>, const Aufruf&) {
  throw std::logic_error(kind() + " offers no transcribe_segmente");
}

std::pair<std::string, std::optional<std::string>> MitSegmenten::transcribe(std::span<const float> audio,
                                                                        const Aufruf& aufruf) {
  auto ergebnis = transcribe_segmente(audio, aufruf);
  return {std::move(ergebnis.text), std::move(ergebnis.language)};
}

Ergebnis erkenne_einmal(Recogniser& engine, std::span<const float> audio, const Aufruf& aufruf) {
  if (engine.bietet_segmente()) return engine.transcribe_segmente(audio, aufruf);
  auto [text, language] = engine.transcribe(audio, aufruf);
  return Ergebnis{std::move(text), std::move(language), std::nullopt};
}

std::string backend_familie(const Recogniser& engine) {
  const auto kind = engine.kind();
  if (kind == "WhisperCppEngine") return "whispercpp";
  if (kind == "WhisperEngine") return "cpu";
  if (kind == "QwenEngine") return engine.variant().value_or("") == "vulkan" ? "whispercpp" : "cpu";
  return {};
}

bool kennt_temperatur(const Recogniser& engine) {
  const auto kind = engine.kind();
  return kind != "ParakeetEngine" && kind != "QwenEngine";
}

int beam_width(std::optional<int> call, std::optional<int> engine) {
  if (call && *call != 0) return *call;
  if (engine && *engine != 0) return *engine;
  return 5;
}

}  // namespace quorvel::recogniser
