#include "models/asr_policy.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/json_wert.h"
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

}  // namespace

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

}  // namespace quorvel::asr_policy
