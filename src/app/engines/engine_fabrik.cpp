#include "app/engines/engine_fabrik.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "models/asr_policy.h"
#include "app/engines/engines.h"
#include "core/json_wert.h"
#include "core/logging.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/qwen_engine/engine.h"
#include "dictation/engines/whispercpp/engine.h"
#include "models/downloader/fehler.h"
#include "models/engine_provision/engine_provision.h"
#include "models/model_manager.h"
#include "models/qwen_provision.h"

namespace quorvel::app_engines {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

logging::Channel& log() { return logging::get("engine"); }

std::string text(const config::Quelle& cfg, const std::string& key, const std::string& vorgabe) {
  Json wert = cfg.get(key, vorgabe);
  if (wert.is_string()) return wert.get<std::string>();
  return json_wert::wahr(wert) ? json_wert::als_text(wert) : vorgabe;
}

int ganz(long long zahl) { return static_cast<int>(std::clamp<long long>(zahl, 1, INT_MAX)); }

std::string server_exe(const config::Quelle& cfg, const EngineQuellen& q) {
  std::string experte = text(cfg, "whispercpp_exe", "");
  if (!experte.empty()) return experte;
  const auto& programm = q.server_exe_path;
  if (asr_policy::pinned_runtime(cfg)) {
    try {
      return programm(asr_policy::runtime_variant(cfg).value_or("vulkan"), true);
    } catch (const downloader::DownloadError&) {
      // Nothing is ever installed here: the engine fails with its own start
      // error instead of running another runtime.
      return (paths::data_root() / "whisper-pinned" / "unavailable" / "whisper-server").string();
    }
  }
  if (!paths::is_frozen()) {
    fs::path eigenbau = q.entwicklungs_server();
    std::error_code ec;
    if (fs::is_regular_file(eigenbau, ec)) return eigenbau.string();
  }
  return programm("", false);
}

std::string sprache_oder_de(const config::Quelle& cfg) { return text(cfg, "language", "de"); }

}  // namespace

namespace vorgabe {

std::string server_exe_path(const std::string& variante, bool gepinnt) {
  return engine_provision::server_exe_path(variante, gepinnt);
}

bool server_installiert(const std::string& variante, bool gepinnt) {
  return engine_provision::is_installed(variante, gepinnt);
}

QwenDateien qwen_dateien(const std::string& variante) {
  return {qwen_provision::runtime_exe(variante), qwen_provision::model_path(), qwen_provision::mmproj_path()};
}

bool qwen_laufzeit_da(const std::string& variante) {
  try {
    return qwen_provision::runtime_da(variante);
  } catch (const std::invalid_argument&) {
    return false;  // a variant nobody ships
  }
}

std::pair<std::string, std::string> parakeet_ordner() { return parakeet_pfade(); }

bool lader_tauglich() { return ladepruefung::lader_tauglich(); }

// Where tools/build-engines.sh puts the server it builds from source.
fs::path entwicklungs_server() {
  const char* cache = std::getenv("QUORVEL_DEPS_CACHE");
  const char* home = std::getenv("HOME");
  fs::path basis = cache && *cache ? fs::path(cache) : fs::path(home ? home : "") / ".cache" / "quorvel-deps";
  return basis / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
}

}  // namespace vorgabe

int _threads(const config::Quelle& cfg) {
  Json gespeichert = cfg.get("cpu_threads", 0);
  if (json_wert::wahr(gespeichert)) {
    if (auto zahl = json_wert::als_ganzzahl(gespeichert)) return ganz(*zahl);
    // A hand-edited value must not stop every start: the first engine is
    // built while the controller is.
    log().warning("[engine] cpu_threads ist keine Zahl, die Threadzahl wird automatisch bestimmt");
  }
  try {
    return ganz(engines::thread_count());
  } catch (...) {
    return 4;
  }
}

int _beam(const config::Quelle& cfg) {
  Json gespeichert = cfg.get("beam_size", 0);
  if (!json_wert::wahr(gespeichert)) return 5;
  return ganz(json_wert::als_ganzzahl(gespeichert).value_or(5));
}

std::string _qwen_variante(const config::Quelle& cfg, const EngineQuellen& q) {
  if (text(cfg, "backend", "whispercpp") != "whispercpp") return "cpu";
  if (json_wert::text_oder_leer(cfg.get("engine_variant", "")) == "cpu") return "cpu";
  try {
    return q.lader_tauglich() ? "vulkan" : "cpu";
  } catch (...) {
    return "vulkan";
  }
}

std::unique_ptr<recogniser::Recogniser> build_engine(const config::Quelle& cfg, const EngineQuellen& q) {
  if (_qwen_aktiv(cfg)) {
    std::string variante = _qwen_variante(cfg, q);
    QwenDateien dateien = q.qwen_dateien(variante);
    qwen_engine::Optionen o;
    o.exe = dateien.exe;
    o.model = dateien.model;
    o.mmproj = dateien.mmproj;
    o.language = "en";
    o.threads = _threads(cfg);
    o.variant = variante;
    o.beam_size = _beam(cfg);
    return std::make_unique<qwen_engine::QwenEngine>(std::move(o));
  }
  const std::string backend = text(cfg, "backend", "whispercpp");
  if (backend == "whispercpp") {
    whispercpp::Optionen o;
    o.exe = server_exe(cfg, q);
    o.model = _resolve_ggml_model(cfg);
    o.language = _engine_language(cfg);
    o.threads = _threads(cfg);
    o.beam_size = _beam(cfg);
    o.require_own_server = asr_policy::pinned_runtime(cfg);
    return std::make_unique<whispercpp::WhisperCppEngine>(std::move(o));
  }
  if (backend == "parakeet") {
    auto [modell, laufzeit] = q.parakeet_ordner();
    parakeet::ParakeetArgs a;
    a.modell_dir = modell;
    a.laufzeit_dir = laufzeit;
    a.language = _engine_language(cfg);
    a.cpu_threads = _threads(cfg);
    a.beam_size = _beam(cfg);
    return std::make_unique<parakeet::ParakeetEngine>(a);
  }
  transcriber::WhisperArgs a;
  a.model = _resolve_ct2_model(cfg);
  a.compute_type = text(cfg, "compute_type", "int8");
  a.cpu_threads = _threads(cfg);
  a.download_root = model_manager::_models_root().string();
  a.beam_size = _beam(cfg);
  return std::make_unique<transcriber::WhisperEngine>(std::move(a));
}

EngineIdentitaet _engine_identity(const config::Quelle& cfg, const EngineQuellen& q) {
  const std::string backend = text(cfg, "backend", "whispercpp");
  const int threads = _threads(cfg);
  if (_qwen_aktiv(cfg)) {
    QwenDateien dateien = q.qwen_dateien(_qwen_variante(cfg, q));
    return Json::array({"qwen", dateien.model, dateien.mmproj, dateien.exe, threads});
  }
  if (backend == "whispercpp") {
    Json laufzeit = asr_policy::pinned_runtime(cfg) ? Json(asr_policy::runtime_variant(cfg).value_or("")) : "legacy";
    return Json::array({"gpu", _resolve_ggml_model(cfg), threads, text(cfg, "whispercpp_exe", ""), laufzeit});
  }
  if (backend == "parakeet") {
    auto [modell, laufzeit] = q.parakeet_ordner();
    return Json::array(
        {"parakeet", modell, laufzeit, threads, models_catalog::parakeet_moeglich(sprache_oder_de(cfg))});
  }
  return Json::array({"cpu", _resolve_ct2_model(cfg), text(cfg, "compute_type", "int8"), threads});
}

std::string _backend_der_engine(const recogniser::Recogniser& engine) noexcept {
  try {
    const std::string art = engine.kind();
    if (art == "QwenEngine") return engine.variant() == "vulkan" ? "whispercpp" : "faster-whisper";
    if (art == "WhisperCppEngine") return "whispercpp";
    if (art == "WhisperEngine") return "faster-whisper";
  } catch (...) {
  }
  return "";
}

std::string _modell_name_der_engine(const recogniser::Recogniser& engine) noexcept {
  try {
    const std::string art = engine.kind();
    if (art == "ParakeetEngine") return "brimo";
    if (art == "WhisperCppEngine" || art == "WhisperEngine" || art == "QwenEngine") return "pelko";
  } catch (...) {
  }
  return "";
}

}  // namespace quorvel::app_engines
