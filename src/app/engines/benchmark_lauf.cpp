#include "app/engines/benchmark_lauf.h"

#include <cstring>
#include <system_error>

#include "models/asr_policy.h"
#include "app/controller/controller.h"
#include "app/engines/engines.h"
#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "core/wav.h"
#include "dictation/engines/cpu_engine/pipeline.h"
#include "models/model_manager.h"
#include "models/qwen_provision.h"

namespace quorvel::app_engines {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string sprache(const config::Quelle& cfg) { return json_wert::als_text(cfg.get("language", "de")); }

bool datei_da(const fs::path& pfad) {
  std::error_code ec;
  return fs::is_regular_file(pfad, ec) && fs::file_size(pfad, ec) > 0 && !ec;
}

bool whispercpp_da(const config::Quelle& view, const EngineQuellen& q) {
  if (!text::strip_utf8(config::text_von(view, "whispercpp_model")).empty()) return datei_da(_resolve_ggml_model(view));
  const bool ok = model_manager::is_ggml_available(sprache(view), asr_policy::profile(view));
  if (asr_policy::pinned_runtime(view) && config::text_von(view, "whispercpp_exe").empty()) {
    auto variante = asr_policy::runtime_variant(view);
    return ok && variante && q.server_installiert(*variante, true);
  }
  return ok;
}

// The CPU engine loads the GGML file of its model here, so the catalogue's
// model is asked for through the GGML operations and any other model by the
// file the engine would open.
bool cpu_da(const config::Quelle& view) {
  if (asr_policy::profile(view) == asr_policy::FULL && asr_policy::catalog_choice(view)) {
    return model_manager::is_ggml_available(sprache(view), asr_policy::FULL);
  }
  transcriber::ModellAuftrag auftrag;
  auftrag.name = _resolve_ct2_model(view);
  auftrag.download_root = model_manager::_models_root().string();
  return datei_da(transcriber::ggml_datei(auftrag));
}

}  // namespace

Json ConfigMitAenderung::get(const std::string& key, const Json& vorgabe) const {
  if (werte_.is_object()) {
    if (auto it = werte_.find(key); it != werte_.end()) return *it;
  }
  return cfg_.get(key, vorgabe);
}

std::vector<float> _load_bench_wav(const fs::path& pfad) {
  std::string bytes;
  if (auto ec = file_ops::read(pfad, bytes)) throw std::system_error(ec, "Benchmark-Aufnahme nicht lesbar");
  const wav::Kopf k = wav::kopf([&bytes](std::uint64_t ab, std::size_t n) {
    return ab >= bytes.size() ? std::string() : bytes.substr(static_cast<std::size_t>(ab), n);
  });
  if (k.breite != 1 && k.breite != 2) {
    throw wav::Fehler("sample width of " + std::to_string(8 * k.breite) + " bits not supported");
  }
  const std::uint64_t frame = static_cast<std::uint64_t>(k.kanaele) * static_cast<std::uint64_t>(k.breite);
  if (k.daten_bytes % frame != 0) throw wav::Fehler("data chunk ends inside a frame");
  if (bytes.size() - k.daten_ab < k.daten_bytes) throw wav::Fehler("data chunk cut off");

  const auto* roh = reinterpret_cast<const unsigned char*>(bytes.data() + k.daten_ab);
  auto wert = [&](std::uint64_t i) -> double {
    if (k.breite == 1) return (static_cast<double>(roh[i]) - 128.0) / 128.0;
    std::int16_t v;
    std::memcpy(&v, roh + 2 * i, 2);
    return static_cast<double>(v) / 32768.0;
  };
  std::vector<float> mono(k.frames);
  for (std::uint64_t f = 0; f < k.frames; ++f) {
    double summe = 0.0;
    for (int c = 0; c < k.kanaele; ++c) summe += wert(f * static_cast<std::uint64_t>(k.kanaele) + c);
    mono[f] = static_cast<float>(summe / k.kanaele);
  }
  return mono;
}

bool _modell_da(const config::Quelle& cfg, const Json& patch, const EngineQuellen& q) {
  try {
    const ConfigMitAenderung view(cfg, patch);
    if (_qwen_aktiv(view)) return qwen_provision::modelle_da() && q.qwen_laufzeit_da(_qwen_variante(view, q));
    const std::string backend = json_wert::als_text(view.get("backend", "whispercpp"));
    if (backend == "parakeet") return parakeet_paket_da(view);
    if (backend == "whispercpp") return whispercpp_da(view, q);
    return cpu_da(view);
  } catch (...) {
    return false;
  }
}

std::shared_ptr<recogniser::Recogniser> _vorhandene_engine(const config::Quelle& mess_cfg,
                                                            const std::optional<Steuerstand>& stand,
                                                            const EngineQuellen& q) {
  try {
    if (!stand || stand->busy || stand->aufnahme) return nullptr;
    if (!stand->engine || !stand->engine->loaded()) return nullptr;
    return _engine_identity(mess_cfg, q) == stand->engine_id ? stand->engine : nullptr;
  } catch (...) {
    return nullptr;
  }
}

namespace {

std::optional<Steuerstand> steuerstand(const controller::Controller* c) {
  if (!c) return std::nullopt;
  return Steuerstand{.busy = c->busy(),
                     .aufnahme = c->recorder() != nullptr,
                     .engine = c->engine(),
                     .engine_id = Json::parse(c->engine_id(), nullptr, false)};
}

}  // namespace

optimizer::JetztOptionen _optimier_optionen(const config::Quelle& cfg, optimizer::Fortschritt progress,
                                            const controller::Controller* controller, Fabrik fabrik,
                                            const EngineQuellen& quellen) {
  optimizer::JetztOptionen o;
  o.build_engine = [fabrik = std::move(fabrik), &quellen](const Json& base) {
    const config::ObjektQuelle view(base);
    return fabrik ? fabrik(view) : build_engine(view, quellen);
  };
  o.load_wav = _load_bench_wav;
  o.progress = std::move(progress);
  o.modell_da = [&cfg, &quellen](const Json& patch) { return _modell_da(cfg, patch, quellen); };
  // The state is read at the lookup, not when the run began.
  o.vorhandene_engine = [controller, &quellen](const Json& base) {
    const config::ObjektQuelle view(base);
    return _vorhandene_engine(view, steuerstand(controller), quellen);
  };
  if (controller) o.dictionary_data = controller->dict_kopie();
  return o;
}

Json run_optimize(config::Config& cfg, optimizer::Fortschritt progress, bool laufende_engine, Fabrik fabrik,
                  const EngineQuellen& quellen, std::stop_token stopp) {
  const controller::Controller* controller = laufende_engine ? controller::Controller::laufend() : nullptr;
  optimizer::JetztOptionen o = _optimier_optionen(cfg, std::move(progress), controller, std::move(fabrik), quellen);
  o.stopp = std::move(stopp);
  return optimizer::optimize_now(cfg, o);
}

}  // namespace quorvel::app_engines
