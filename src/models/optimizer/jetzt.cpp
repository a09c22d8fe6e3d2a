#include <algorithm>
#include <chrono>
#include <exception>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "models/asr_policy.h"
#include "models/optimizer/jetzt.h"

namespace quorvel::optimizer {
namespace {

constexpr double LOAD_TIMEOUT_S = 30.0;
constexpr std::size_t AUFWAERM_SAMPLES = 5 * BENCH_SR;
// The recogniser keys the user runs; the run measures those, not the
// recommendation's.
constexpr std::array<const char*, 9> NUTZER_KEYS = {"asr_profile", "language",         "backend",
                                                    "engine_variant", "model",          "model_size",
                                                    "whispercpp_model", "compute_type", "beam_size"};

using Setzer = std::function<void(const std::string&, const Patch&)>;

double steady_sekunden() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool leer(const Patch& wert) { return wert.is_null() || (wert.is_string() && wert.get<std::string>().empty()); }

// A whole number, `vorgabe` when missing or empty, 0 when unreadable.
long long ganz(const Patch& wert, long long vorgabe) {
  return leer(wert) ? vorgabe : json_wert::als_ganzzahl(wert).value_or(0);
}

std::string text(const Patch& p, const char* key) { return json_wert::text_oder_leer(p.value(key, Patch())); }

class Lauf {
 public:
  Lauf(Patch base, Setzer setzen, const JetztOptionen& o)
      : base_(std::move(base)), setzen_(std::move(setzen)), o_(o), clock_(o.clock ? o.clock : steady_sekunden) {}

  Patch ausfuehren() {
    emit("profile", 10);
    const MachineProfile prof = o_.profil ? o_.profil() : profile_machine();
    patch_ = recommend(prof);
    emit("recommend", 25);
    uebernehmen(prof);

    const std::string sprache(text::strip_utf8(sprache_oder_de()));
    std::optional<std::string> lang = sprache;
    if (text::lower_utf8(sprache) == "auto") {
      lang = text(base_, "backend") == "whispercpp" ? std::optional<std::string>("auto") : std::nullopt;
    }
    base_["beam_size"] = ganz(base_.value("beam_size", Patch()), 5);
    const bool server_lief = text(patch_, "backend") == "whispercpp" &&
                             (o_.server_laeuft ? o_.server_laeuft() : _whispercpp_server_running());
    const auto [bereit, grund] = messbereit(base_, patch_, o_.modell_da, o_.cpu_frei);
    if (!bereit || !engine_phase(lang, server_lief, grund == "unruhig")) return ueberspringen();

    patch_["measured_rtf"] = 0.0;
    const std::string status = text(patch_, "bench_status");
    const bool traegt = status == STATUS_OK || status == STATUS_UNRUHIG || status == STATUS_PARTIAL;
    patch_["asr_measurement_key"] = traegt ? asr_policy::measurement_key(config::ObjektQuelle(base_)) : std::string();
    _speichere_messwerte(setzen_, patch_);
    emit("done", 100);
    return patch_;
  }

 private:
  // The user's recogniser, threads and variant over the recommendation, and
  // the merged settings that are built, measured and identified.
  void uebernehmen(const MachineProfile& prof) {
    for (const char* key : NUTZER_KEYS)
      if (base_.contains(key)) patch_[key] = base_[key];
    const long long threads = ganz(base_.value("cpu_threads", Patch()), 0);
    if (threads > 0) patch_["cpu_threads"] = threads;
    if (!patch_.contains("engine_variant") && patch_.value("gpu_sicher", false)) {
      patch_["engine_variant"] = text(patch_, "backend") == "whispercpp" ? prof.gpu_engine : std::string("cpu");
    }
    for (const auto& [key, wert] : patch_.items()) base_[key] = wert;
    const config::ObjektQuelle quelle(base_);
    patch_["asr_model_name"] = asr_policy::model_name(quelle);
    patch_["asr_model_id"] = asr_policy::entry(quelle).model_id;
  }

  Patch ueberspringen() {
    patch_["bench_status"] = STATUS_UEBERSPRUNGEN;
    patch_["asr_measurement_key"] = "";
    _speichere_messwerte(setzen_, patch_);
    emit("done", 100);
    return patch_;
  }

  // False when a server of this session already runs and nothing could be
  // borrowed: a second engine would start its server on the taken port.
  bool engine_phase(const std::optional<std::string>& lang, bool server_lief, bool unruhig) {
    std::shared_ptr<recogniser::Recogniser> engine;
    bool eigene = false;
    try {
      emit("load", 45);
      if (o_.vorhandene_engine) {
        try {
          engine = o_.vorhandene_engine(base_);
        } catch (const std::exception&) {
          engine = nullptr;
        }
      }
      if (!engine && server_lief) return false;
      pruefen();
      if (!engine) {
        engine = o_.build_engine(base_);
        eigene = true;
        try {
          engine->set_load_timeout(LOAD_TIMEOUT_S);
        } catch (const std::exception&) {
        }
      }
      const double t_load0 = clock_();
      engine->ensure_loaded();
      const double t_laden = std::max(0.0, clock_() - t_load0);
      pruefen();
      emit("measure", 75);
      messen(*engine, lang, t_laden, unruhig);
    } catch (const ladepruefung::VulkanUntauglich&) {
      patch_["bench_status"] = STATUS_UEBERSPRUNGEN;
    } catch (const std::exception&) {
      if (!patch_.contains("bench_status")) patch_["bench_status"] = STATUS_FEHLER;
    } catch (...) {
      aufraeumen(engine, eigene, server_lief);
      throw;
    }
    aufraeumen(engine, eigene, server_lief);
    return true;
  }

  void messen(recogniser::Recogniser& engine, const std::optional<std::string>& lang, double t_laden, bool unruhig) {
    const std::vector<float> audio = o_.load_wav(bench_wav_path());
    const double audio_s = static_cast<double>(audio.size()) / BENCH_SR;
    std::vector<float> aufwaerm(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(
                                                                   std::min(audio.size(), AUFWAERM_SAMPLES)));
    recogniser::Aufruf aufruf;
    aufruf.language = lang;
    aufruf.vad = true;
    aufruf.beam_size = static_cast<int>(ganz(patch_.value("beam_size", Patch()), 5));
    const std::string prompt =
        dictionary::initial_prompt(o_.dictionary_data ? &*o_.dictionary_data : nullptr, sprache_oder_de(), {});
    if (!prompt.empty()) aufruf.initial_prompt = prompt;
    const auto tf = [&](std::span<const float> stueck) {
      pruefen();
      (void)engine.transcribe(stueck, aufruf);
    };

    BenchOptionen b;
    b.modell = modell_name();
    b.aufwaerm_audio = std::move(aufwaerm);
    b.audio_s = audio_s;
    b.clock = clock_;
    BenchResult bench = benchmark(tf, audio, b);
    if (bench.status == STATUS_UNPLAUSIBEL) {
      b.aufwaerm_audio.reset();
      bench = benchmark(tf, audio, b);
    }
    bench.t_laden = t_laden;
    if (unruhig && bench.status == STATUS_OK) bench.status = STATUS_UNRUHIG;
    patch_ = refine(patch_, bench);
  }

  std::string sprache_oder_de() const {
    const std::string sprache = text(base_, "language");
    return sprache.empty() ? "de" : sprache;
  }

  // The model whose plausible range applies.
  std::string modell_name() const {
    for (const char* key : {"asr_model_name", "model_size"})
      if (const std::string name = text(patch_, key); !name.empty()) return name;
    return "large-v3";
  }

  // A borrowed engine is the live one and never stopped here.
  static void aufraeumen(const std::shared_ptr<recogniser::Recogniser>& engine, bool eigene, bool server_lief) {
    if (!engine || !eigene || server_lief) return;
    try {
      engine->stop();
    } catch (const std::exception&) {
    }
  }

  void pruefen() const {
    if (o_.stopp.stop_requested()) throw Angehalten{};
  }

  void emit(const char* phase, int prozent) const {
    if (!o_.progress) return;
    try {
      o_.progress(phase, prozent);
    } catch (const std::exception&) {
      // A faulty listener never ends the run.
    }
  }

  Patch base_;
  Patch patch_;
  Setzer setzen_;
  const JetztOptionen& o_;
  std::function<double()> clock_;
};

}  // namespace

void _speichere_messwerte(const Setzer& setzen, const Patch& patch) {
  if (!setzen) return;
  for (const char* key : MESSWERT_KEYS) {
    if (!patch.contains(key)) continue;
    try {
      setzen(key, patch[key]);
    } catch (const std::exception&) {
      // The next key is still written.
    }
  }
}

Patch optimize_now(config::Config& cfg, const JetztOptionen& o) {
  Patch base = cfg.kopie();
  return Lauf(base.is_object() ? std::move(base) : Patch::object(),
              [&cfg](const std::string& key, const Patch& wert) { cfg.set(key, wert); }, o)
      .ausfuehren();
}

Patch optimize_now(Patch& cfg, const JetztOptionen& o) {
  if (!cfg.is_object()) cfg = Patch::object();
  return Lauf(cfg, [&cfg](const std::string& key, const Patch& wert) { cfg[key] = wert; }, o).ausfuehren();
}

}  // namespace quorvel::optimizer
