#include "dictation/engines/recogniser.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "core/paths.h"

namespace quorvel::recogniser {
namespace {

// A test run compares what reached the target with what the engine said:
// every answer is appended to the file it names, one JSON line each, before
// any guard or text stage has seen it.
void rohantwort_ablegen(const Ergebnis& e) {
  static const auto datei = paths::testlauf_einstellung("QUORVEL_TEST_ROHANTWORT");
  if (!datei || datei->empty()) return;
  nlohmann::json zeile{{"text", e.text}, {"language", e.language ? nlohmann::json(*e.language) : nlohmann::json()}};
  if (e.segmente) {
    zeile["segments"] = nlohmann::json::array();
    for (const auto& s : *e.segmente) zeile["segments"].push_back({{"start", s.start}, {"end", s.end}, {"text", s.text}});
  }
  static std::mutex sperre;
  const std::lock_guard lock(sperre);
  std::ofstream(*datei, std::ios::app) << zeile.dump() << "\n";
}

// A test run may have the engine answer a text of its choosing (a file of
// UTF-8 text), to try a delivery of a known length on the real road.
void vorgegebene_antwort(Ergebnis& e) {
  static const auto datei = paths::testlauf_einstellung("QUORVEL_TEST_ANTWORT");
  if (!datei || datei->empty()) return;
  std::ifstream ein(*datei, std::ios::binary);
  if (!ein) return;
  e.text.assign(std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>());
  e.segmente.reset();
}

Ergebnis abgelegt(Ergebnis e) {
  vorgegebene_antwort(e);
  rohantwort_ablegen(e);
  return e;
}

}  // namespace

Ergebnis Recogniser::transcribe_segmente(std::span<const float>, const Aufruf&) {
  throw std::logic_error(kind() + " offers no transcribe_segmente");
}

std::pair<std::string, std::optional<std::string>> MitSegmenten::transcribe(std::span<const float> audio,
                                                                        const Aufruf& aufruf) {
  auto ergebnis = transcribe_segmente(audio, aufruf);
  return {std::move(ergebnis.text), std::move(ergebnis.language)};
}

Ergebnis erkenne_einmal(Recogniser& engine, std::span<const float> audio, const Aufruf& aufruf) {
  if (engine.bietet_segmente()) return abgelegt(engine.transcribe_segmente(audio, aufruf));
  auto [text, language] = engine.transcribe(audio, aufruf);
  return abgelegt(Ergebnis{std::move(text), std::move(language), std::nullopt});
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
