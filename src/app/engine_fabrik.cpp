#include "app/engine_fabrik.h"

#include <nlohmann/json.hpp>

#include "core/config_appdata.h"
#include "core/json_wert.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/qwen_engine/engine.h"
#include "dictation/engines/whispercpp/engine.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// A whole-number setting read the one way settings are read everywhere.
std::optional<int> ganzzahl(const config::Quelle& cfg, const std::string& key) {
  auto wert = json_wert::als_ganzzahl(cfg.get(key, nullptr));
  if (!wert) return std::nullopt;
  return static_cast<int>(*wert);
}

std::string text(const config::Quelle& cfg, const std::string& key, const std::string& vorgabe) {
  Json wert = cfg.get(key, vorgabe);
  return wert.is_string() ? wert.get<std::string>() : vorgabe;
}

int strahlbreite(const config::Quelle& cfg) { return ganzzahl(cfg, "beam_size").value_or(5); }

std::string whisper_modell(const config::Quelle& cfg, const EngineQuellen& q) {
  return q.whisper_modell ? q.whisper_modell(cfg) : text(cfg, "whispercpp_model", "");
}

std::filesystem::path modell_ordner(const EngineQuellen& q) {
  return q.modell_ordner ? q.modell_ordner() : config::appdata_dir() / "models";
}

}  // namespace

std::unique_ptr<recogniser::Recogniser> build_engine(const config::Quelle& cfg, const EngineQuellen& q) {
  const std::string sprache = text(cfg, "language", "de");
  if (q.qwen_aktiv()) {
    QwenDateien dateien = q.qwen_dateien();
    qwen_engine::Optionen o;
    o.exe = dateien.exe;
    o.model = dateien.model;
    o.mmproj = dateien.mmproj;
    o.language = "en";
    o.threads = ganzzahl(cfg, "threads").value_or(4);
    o.beam_size = strahlbreite(cfg);
    o.variant = dateien.variant;
    return std::make_unique<qwen_engine::QwenEngine>(std::move(o));
  }
  const std::string backend = text(cfg, "backend", "whispercpp");
  if (backend == "parakeet") {
    auto [modell, laufzeit] = q.parakeet_ordner();
    parakeet::ParakeetArgs a;
    a.modell_dir = modell;
    a.laufzeit_dir = laufzeit;
    a.language = sprache;
    a.cpu_threads = ganzzahl(cfg, "cpu_threads");
    a.beam_size = strahlbreite(cfg);
    return std::make_unique<parakeet::ParakeetEngine>(a);
  }
  if (backend != "whispercpp") {
    transcriber::WhisperArgs a;
    a.model = text(cfg, "model", "large-v3-turbo");
    if (a.model.empty()) a.model = "large-v3-turbo";
    a.compute_type = text(cfg, "compute_type", "int8");
    a.cpu_threads = ganzzahl(cfg, "cpu_threads");
    a.download_root = modell_ordner(q).string();
    a.beam_size = strahlbreite(cfg);
    return std::make_unique<transcriber::WhisperEngine>(std::move(a));
  }
  whispercpp::Optionen o;
  std::string experte = text(cfg, "whispercpp_exe", "");
  o.exe = !experte.empty() ? experte : q.whisper_server();
  o.model = whisper_modell(cfg, q);
  o.language = sprache;
  o.threads = ganzzahl(cfg, "threads");
  o.beam_size = strahlbreite(cfg);
  o.require_own_server = q.gepinnte_laufzeit();
  return std::make_unique<whispercpp::WhisperCppEngine>(std::move(o));
}

}  // namespace quorvel::start
