#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "dictation/engines/cpu_engine/leiter.h"
#include "dictation/engines/cpu_engine/pipeline.h"
#include "dictation/engines/cpu_engine/stimmfilter.h"

namespace quorvel::transcriber {
namespace fs = std::filesystem;

namespace {

// The library's own chatter would carry file names into our output.
void still(ggml_log_level, const char*, void*) {}

void library_still() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { whisper_log_set(still, nullptr); });
}

struct Zustand {
  whisper_state* p;
  ~Zustand() { whisper_free_state(p); }
};

class WhisperModell : public PipelineModell {
 public:
  WhisperModell(whisper_context* ctx, int threads) : ctx_(ctx), threads_(threads) {}
  ~WhisperModell() override { whisper_free(ctx_); }

  PipelineErgebnis transcribe(std::span<const float> audio, const PipelineAufruf& aufruf) override {
    std::vector<Strecke> strecken{{0, audio.size()}};
    if (aufruf.vad) {
      strecken = sprachstrecken(audio, aufruf.min_silence_ms.value_or(2000));
    }
    if (strecken.empty()) {
      return {{}, aufruf.language};
    }
    Zeitachse achse(strecken);
    auto sprache = achse.zusammenfuegen(audio);
    return mit_leiter(aufruf.temperatures.value_or(STANDARD_LEITER),
                      [&](double t) { return einmal(sprache, aufruf, t, achse); });
  }

 private:

  PipelineErgebnis einmal(const std::vector<float>& sprache, const PipelineAufruf& aufruf, double t,
                          const Zeitachse& achse) {
    bool suche = t <= 0.0 && aufruf.beam_size > 1;
    auto p = whisper_full_default_params(suche ? WHISPER_SAMPLING_BEAM_SEARCH : WHISPER_SAMPLING_GREEDY);
    p.n_threads = threads_;
    p.no_context = !aufruf.condition_on_previous_text;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    p.print_special = false;
    p.temperature = static_cast<float>(t);
    p.temperature_inc = 0.0f;  // the ladder is ours, with its compression check
    p.beam_search.beam_size = aufruf.beam_size;
    std::string sprache_text = aufruf.language.value_or("auto");
    p.language = sprache_text.c_str();
    p.detect_language = false;
    if (aufruf.initial_prompt) {
      p.initial_prompt = aufruf.initial_prompt->c_str();
    }
    Zustand zustand{whisper_init_state(ctx_)};
    if (zustand.p == nullptr) {
      throw std::runtime_error("Der Rechenzustand des Whisper-Modells ließ sich nicht anlegen.");
    }
    if (whisper_full_with_state(ctx_, zustand.p, p, sprache.data(), static_cast<int>(sprache.size())) != 0) {
      throw std::runtime_error("Die Whisper-Erkennung ist fehlgeschlagen.");
    }
    PipelineErgebnis e;
    int n = whisper_full_n_segments_from_state(zustand.p);
    for (int i = 0; i < n; ++i) {
      // Marks come in hundredths of a second on the joined speech, which the
      // library pads to a full window: a mark never lies past its end.
      const double dauer = static_cast<double>(sprache.size()) / 16000.0;
      auto zeit = [&](int64_t marke) { return achse.original(std::min(dauer, static_cast<double>(marke) / 100.0)); };
      const char* text = whisper_full_get_segment_text_from_state(zustand.p, i);
      e.segmente.push_back({zeit(whisper_full_get_segment_t0_from_state(zustand.p, i)),
                            zeit(whisper_full_get_segment_t1_from_state(zustand.p, i)),
                            text ? std::optional<std::string>(text) : std::nullopt});
    }
    const char* erkannt = whisper_lang_str(whisper_full_lang_id_from_state(zustand.p));
    e.language = erkannt ? std::optional<std::string>(erkannt) : aufruf.language;
    return e;
  }

  whisper_context* ctx_;
  int threads_;
};

std::string ggml_name(std::string name) {
  if (name == "turbo") {
    name = "large-v3-turbo";
  }
  for (auto& c : name) {
    if (c == '/') {
      c = '_';
    }
  }
  return "ggml-" + name + ".bin";
}

}  // namespace

std::string text_von(const PipelineErgebnis& ergebnis) {
  std::string text;
  for (const auto& s : ergebnis.segmente) {
    text += s.text.value_or("");
  }
  return text;
}

fs::path ggml_datei(const ModellAuftrag& auftrag) {
  std::error_code ec;
  fs::path pfad(auftrag.name);
  if (fs::is_regular_file(pfad, ec)) {
    return pfad;
  }
  if (fs::is_directory(pfad, ec)) {
    return pfad / "ggml-model.bin";
  }
  return fs::path(auftrag.download_root.value_or(".")) / ggml_name(auftrag.name);
}

std::shared_ptr<PipelineModell> erstelle_whisper_modell(const ModellAuftrag& auftrag) {
  library_still();
  auto datei = ggml_datei(auftrag);
  std::error_code ec;
  if (!fs::is_regular_file(datei, ec) || fs::file_size(datei, ec) == 0) {
    throw std::runtime_error("Das Whisper-Modell für den Prozessor fehlt oder ist leer.");
  }
  auto params = whisper_context_default_params();
  params.use_gpu = false;
  whisper_context* ctx = whisper_init_from_file_with_params_no_state(datei.c_str(), params);
  if (ctx == nullptr) {
    throw std::runtime_error("Das Whisper-Modell für den Prozessor ließ sich nicht laden (Datei beschädigt oder falsches Format).");
  }
  return std::make_shared<WhisperModell>(ctx, std::max(1, auftrag.cpu_threads));
}

}  // namespace quorvel::transcriber
