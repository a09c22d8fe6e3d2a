#include "models/asr_policy.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"
#include "models/model_manager.h"

namespace quorvel::asr_policy {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 4> CATALOG_SIZES = {"", "large-v3", "large-v3-turbo", "turbo"};
constexpr std::array<std::string_view, 4> SMALL_SIZES = {"medium", "small", "base", "tiny"};

// A setting as the rules compare it: false-like values read as the empty
// text, blanks around it removed.
std::string normalisiert(const config::Quelle& cfg, const std::string& key) {
  return std::string(text::strip_utf8(json_wert::text_oder_leer(cfg.get(key, ""))));
}

std::string roh(const config::Quelle& cfg, const std::string& key) {
  return json_wert::als_text(cfg.get(key, ""));
}

template <std::size_t N>
bool eins_von(const std::array<std::string_view, N>& werte, std::string_view wert) {
  for (std::string_view w : werte) {
    if (w == wert) return true;
  }
  return false;
}

// The values `model` held as a default in earlier versions: the two legacy
// CPU repositories are the ones the catalogue pins.
bool historischer_standard(std::string_view model) {
  if (model.empty() || model == "turbo" || model == "large-v3-turbo") return true;
  for (const auto& [repo, pin] : models_catalog::katalog().LEGACY_CT2_ARTIFACTS) {
    if (repo == model) return true;
  }
  return false;
}

// Passed to the catalogue unchanged; it maps what it does not list to its
// fallback entry.
std::string sprache(const config::Quelle& cfg) { return json_wert::als_text(cfg.get("language", "de")); }

std::atomic<bool> neues_pelko{false};

std::mutex quellen_mutex;
Laufzeitquellen quellen;
std::optional<Json> cpu_versionen;

Laufzeitquellen laufzeitquellen() {
  std::lock_guard lock(quellen_mutex);
  return quellen;
}

// The keys both switches share, in the order the patches list them.
void gemeinsamer_teil(Patch& patch) {
  patch["asr_measurement_key"] = "";
  patch["model"] = "";
  patch["model_size"] = "";
  patch["beam_size"] = 5;
  patch["compute_type"] = "int8";
  reset_measurements(patch);
}

std::string version_oder_fehlt(const std::function<std::string()>& quelle) {
  std::string v = quelle ? quelle() : std::string();
  return v.empty() ? std::string("missing") : v;
}

}  // namespace

bool NEUES_PELKO_AUSGELIEFERT() { return neues_pelko.load(); }
void _set_neues_pelko_for_tests(bool ausgeliefert) { neues_pelko.store(ausgeliefert); }

std::string profile(const config::Quelle& cfg) {
  std::string gespeichert = roh(cfg, "asr_profile");
  if (gespeichert == FULL || gespeichert == LEGACY) return gespeichert;
  std::string model = roh(cfg, "model");
  if (!model.empty() && historischer_standard(model)) return LEGACY;
  return FULL;
}

const models_catalog::Eintrag& entry(const config::Quelle& cfg, bool target) {
  return models_catalog::get(sprache(cfg), target ? std::string(FULL) : profile(cfg));
}

bool expert_ct2(const config::Quelle& cfg) { return !historischer_standard(normalisiert(cfg, "model")); }

bool catalog_choice(const config::Quelle& cfg) {
  return !expert_ct2(cfg) && normalisiert(cfg, "whispercpp_model").empty() &&
         eins_von(CATALOG_SIZES, normalisiert(cfg, "model_size"));
}

std::string cpu_model(const config::Quelle& cfg) {
  if (expert_ct2(cfg)) return roh(cfg, "model");
  std::string groesse = normalisiert(cfg, "model_size");
  if (eins_von(SMALL_SIZES, groesse)) return groesse;
  // The English entry is served by Qwen3-ASR; on the CPU route it keeps the
  // multilingual model of the older catalogue.
  const bool qwen = entry(cfg).engine == "qwen";
  return model_manager::ggml_local_path(sprache(cfg), qwen ? std::string(LEGACY) : profile(cfg));
}

std::string gpu_model(const config::Quelle& cfg) {
  std::string experte = normalisiert(cfg, "whispercpp_model");
  if (!experte.empty()) return experte;
  return model_manager::ggml_local_path(sprache(cfg), profile(cfg));
}

std::optional<std::string> runtime_variant(const config::Quelle& cfg) {
  std::string variante = json_wert::text_oder_leer(cfg.get("engine_variant", ""));
  if (variante.empty()) variante = json_wert::text_oder_leer(cfg.get("asr_runtime_variant", ""));
  if (variante == "cuda" || variante == "vulkan" || variante == "cpu") return variante;
  return std::nullopt;
}

bool pinned_runtime(const config::Quelle& cfg) {
  return profile(cfg) == FULL && cfg.get("backend", nullptr) == "whispercpp" && catalog_choice(cfg) &&
         entry(cfg).model_id == "whisper-large-v3";
}

std::string model_name(const config::Quelle& cfg) {
  const std::string groesse = normalisiert(cfg, "model_size");
  if (expert_ct2(cfg)) return roh(cfg, "model");
  if (eins_von(SMALL_SIZES, groesse)) return groesse;
  if (cfg.get("backend", nullptr) == "parakeet") return "parakeet";
  const Json gguf = cfg.get("whispercpp_model", "");
  if (json_wert::wahr(gguf)) return json_wert::als_text(gguf);
  const models_catalog::Eintrag& e = entry(cfg);
  if (e.engine == "qwen") return "qwen3-asr-1.7b";
  return e.model_id == "whisper-large-v3" ? "large-v3" : "large-v3-turbo";
}

bool upgrade_allowed(const config::Quelle& cfg) {
  if (!catalog_choice(cfg)) return false;
  if (cfg.get("backend", "whispercpp") == "parakeet") return false;
  const Json gespeichert = cfg.get("language", "de");
  std::string basis = json_wert::wahr(gespeichert) ? json_wert::als_text(gespeichert) : std::string("auto");
  basis = text::lower_utf8(basis.substr(0, basis.find('-')));
  return basis != "en";
}

bool auto_upgrade_allowed(const config::Quelle& cfg) {
  return NEUES_PELKO_AUSGELIEFERT() && upgrade_allowed(cfg) &&
         !json_wert::wahr(cfg.get("asr_auto_upgrade_deferred", false));
}

std::optional<Patch> rueckkehr_patch(const config::Quelle& cfg) {
  if (NEUES_PELKO_AUSGELIEFERT() || profile(cfg) != FULL || !upgrade_allowed(cfg) ||
      cfg.get("asr_rueckkehr", nullptr) == RUECKKEHR_ID) {
    return std::nullopt;
  }
  const Json vorher = cfg.get("asr_previous", nullptr);
  Patch patch = Patch::object();
  if (vorher.is_object() && vorher.value("asr_profile", Json()) == LEGACY) {
    for (const char* key : SNAPSHOT_KEYS) {
      if (vorher.contains(key)) patch[key] = vorher[key];
    }
    return patch;
  }
  patch["asr_profile"] = LEGACY;
  gemeinsamer_teil(patch);
  return patch;
}

Patch activation_patch(const config::Quelle&) {
  Patch patch = Patch::object();
  patch["asr_profile"] = FULL;
  patch["asr_upgrade_approved"] = UPGRADE_ID;
  gemeinsamer_teil(patch);
  return patch;
}

Patch snapshot(const config::Quelle& cfg) {
  Patch patch = Patch::object();
  for (const char* key : SNAPSHOT_KEYS) patch[key] = cfg.get(key, nullptr);
  return patch;
}

void set_laufzeitquellen(Laufzeitquellen neu) {
  std::lock_guard lock(quellen_mutex);
  quellen = std::move(neu);
  cpu_versionen.reset();
}

void _cpu_runtime_versions_vergessen() {
  std::lock_guard lock(quellen_mutex);
  cpu_versionen.reset();
}

const Json& _cpu_runtime_versions() {
  std::lock_guard lock(quellen_mutex);
  if (!cpu_versionen) {
    // This build's CPU engine is libwhisper on ggml, with the tokenizer
    // built into libwhisper; the model client downloads through libcurl.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    const std::string whisper = version_oder_fehlt(quellen.whisper_version);
    cpu_versionen = Json::array({Json::array({"libwhisper", whisper}),
                                 Json::array({"ggml", version_oder_fehlt(quellen.ggml_version)}),
                                 Json::array({"libcurl", curl && curl->version ? curl->version : "missing"}),
                                 Json::array({"whisper-tokenizer", whisper})});
  }
  return *cpu_versionen;
}

Json _measurement_runtime(const config::Quelle& cfg) {
  if (pinned_runtime(cfg) && !json_wert::wahr(cfg.get("whispercpp_exe", ""))) {
    if (auto variante = runtime_variant(cfg)) {
      try {
        auto info = laufzeitquellen().pinned_runtime_info;
        if (!info) throw std::runtime_error("no pinned runtime record");
        Json record = info(*variante);
        return Json::array({record.at("runtime_id"), record.at("sha256")});
      } catch (...) {
        // An unreadable record names the variant, so the key still differs
        // from a set-up whose record was read.
        return Json::array({"runtime-unavailable", *variante});
      }
    }
  }
  if (cfg.get("backend", nullptr) == CPU_BACKEND) return _cpu_runtime_versions();
  return Json::array();
}

std::string measurement_key(const config::Quelle& cfg) {
  const models_catalog::Eintrag& e = entry(cfg);
  const std::string& repo = e.ct2_repo.value();  // every entry carries one
  Json werte = Json::array({
      e.model_id.empty() ? repo : e.model_id,
      e.ggml_sha256,
      e.ct2_revision.value_or(""),
      cfg.get("backend", "whispercpp"),
      cfg.get("engine_variant", ""),
      cfg.get("compute_type", "int8"),
      pinned_runtime(cfg) ? cfg.get("asr_runtime_variant", "") : Json(""),
      cfg.get("cpu_threads", nullptr),
      cfg.get("beam_size", 5),
      cfg.get("model_size", ""),
      cfg.get("whispercpp_model", ""),
      expert_ct2(cfg) ? cfg.get("model", "") : Json(""),
      _measurement_runtime(cfg),
  });
  return sha256::hex(json_text::dump(werte));
}

std::filesystem::path perf_path(const config::Quelle& cfg) {
  return paths::nutzerordner("LOCALAPPDATA", "Quorvel") / ("perf-asr-" + measurement_key(cfg) + ".json");
}

}  // namespace quorvel::asr_policy
