#include "dictation/engines/cpu_engine/transcriber.h"

#include <malloc.h>

#include <stdexcept>

#include "core/text/utf8_text.h"
#include "dictation/engines/cpu_engine/leiter.h"
#include "dictation/engines/dienste.h"

namespace quorvel::transcriber {

namespace {

int threads_aus(std::optional<int> gewuenscht) {
  if (gewuenscht.value_or(0) != 0) {
    return *gewuenscht;
  }
  try {
    return engines::thread_count();
  } catch (...) {
    return 4;
  }
}

std::optional<std::string> sprache_fuer_pipeline(const std::optional<std::string>& language) {
  if (!language || language->empty() || *language == "auto") {
    return std::nullopt;
  }
  return language;
}

}  // namespace

WhisperEngine::WhisperEngine(WhisperArgs args, ModellFabrik fabrik, LegacyModelle legacy)
    : model_name_(std::move(args.model)),
      compute_type_(std::move(args.compute_type)),
      cpu_threads_(threads_aus(args.cpu_threads)),
      download_root_(std::move(args.download_root)),
      beam_size_(args.beam_size.value_or(0) == 0 ? 5 : *args.beam_size),
      fabrik_(std::move(fabrik)),
      legacy_(std::move(legacy)) {}

std::shared_ptr<PipelineModell> WhisperEngine::_erstellen(const std::string& name_oder_ordner) {
  return fabrik_({name_oder_ordner, "cpu", compute_type_, cpu_threads_, download_root_});
}

std::shared_ptr<PipelineModell> WhisperEngine::_build_model(const std::string& name) {
  std::string quelle = name;
  if (legacy_.ist_legacy(name)) {
    quelle = legacy_.bereitstellen(name, download_root_).string();
  }
  try {
    return _erstellen(quelle);
  } catch (...) {
    if (name != "large-v3-turbo" && name != "turbo") {
      throw;
    }
  }
  if (!legacy_.bereitstellen || legacy_.turbo_kennung.empty()) {
    throw std::runtime_error("Das Whisper-Modell large-v3-turbo ließ sich nicht laden, und es ist kein Ersatz hinterlegt.");
  }
  return _erstellen(legacy_.bereitstellen(legacy_.turbo_kennung, download_root_).string());
}

void WhisperEngine::ensure_loaded() {
  if (loaded()) {
    return;
  }
  std::lock_guard lock(_load_lock);
  if (!loaded()) {
    _model.store(_build_model(model_name_));
  }
}

std::pair<std::string, std::optional<std::string>> WhisperEngine::transcribe(std::span<const float> audio,
                                                                             const recogniser::Aufruf& aufruf) {
  auto e = transcribe_segmente(audio, aufruf);
  return {std::move(e.text), std::move(e.language)};
}

recogniser::Ergebnis WhisperEngine::transcribe_segmente(std::span<const float> audio,
                                                        const recogniser::Aufruf& aufruf) {
  return _transcribe(audio, aufruf);
}

recogniser::Ergebnis WhisperEngine::_transcribe(std::span<const float> audio, const recogniser::Aufruf& aufruf) {
  ensure_loaded();
  auto modell = _model.load();  // ours for the whole pass, whatever stop does
  if (!modell) {
    throw std::runtime_error("Das Whisper-Modell wurde während der Erkennung entladen.");
  }
  if (audio.empty()) {
    return {"", aufruf.language.value_or(""), std::vector<recogniser::Segment>{}};
  }
  auto pegel = engines::normalisiere_pegel(audio);
  PipelineAufruf p;
  p.language = sprache_fuer_pipeline(aufruf.language);
  if (aufruf.initial_prompt && !aufruf.initial_prompt->empty()) {
    p.initial_prompt = aufruf.initial_prompt;
  }
  p.vad = aufruf.vad;
  if (aufruf.vad) {
    p.min_silence_ms = 300;
  }
  p.beam_size = recogniser::beam_width(aufruf.beam_size, beam_size_.load());
  p.condition_on_previous_text = false;
  p.temperatures = temperatur_leiter(aufruf.temperature);

  auto roh = modell->transcribe(pegel, p);

  recogniser::Ergebnis e;
  e.text = std::string(text::strip_utf8(text_von(roh)));
  e.language = roh.language ? roh.language : std::optional<std::string>(p.language.value_or(""));
  std::vector<recogniser::Segment> segmente;
  for (const auto& s : roh.segmente) {
    auto start = _sekunde(s.start);
    auto end = _sekunde(s.end);
    if (!start || !end) {
      return e;  // one unusable mark: this pass says nothing about time
    }
    segmente.push_back({*start, *end, s.text.value_or("")});
  }
  e.segmente = std::move(segmente);
  return e;
}

void WhisperEngine::stop() {
  {
    std::lock_guard lock(_load_lock);
    _model.store(nullptr);
  }
  ::malloc_trim(0);  // the model's memory goes back now, not at a later allocation
}

}  // namespace quorvel::transcriber
