#include "app/engines/engines.h"

#include <nlohmann/json.hpp>

#include "models/asr_policy.h"
#include "app/engines/modell_pruefungen.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/config_abgeleitet.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"

namespace quorvel::app_engines {

bool rechnet_ohne_temperatur(std::string_view engine_typname) noexcept {
  return engine_typname == "ParakeetEngine" || engine_typname == "QwenEngine";
}

std::string _ct2_is_expert_override(const config::Quelle& cfg) {
  return asr_policy::expert_ct2(cfg) ? json_wert::als_text(cfg.get("model", "")) : std::string();
}

std::string _resolve_ct2_model(const config::Quelle& cfg) { return asr_policy::cpu_model(cfg); }

bool _qwen_aktiv(const config::Quelle& cfg) {
  std::string sprache = json_wert::text_oder_leer(cfg.get("language", "de"));
  if (models_catalog::basis_code(sprache.empty() ? "de" : sprache) != "en") return false;
  // Without downloadable Qwen files the catalogue serves English with a
  // Whisper model, and that is what runs.
  if (asr_policy::entry(cfg).engine != "qwen") return false;
  if (cfg.get("backend", "whispercpp") == "parakeet") return false;
  if (!_ct2_is_expert_override(cfg).empty()) return false;
  return text::strip_utf8(json_wert::text_oder_leer(cfg.get("whispercpp_model", ""))).empty();
}

std::string _resolve_ggml_model(const config::Quelle& cfg) { return asr_policy::gpu_model(cfg); }

std::string _engine_language(const config::Quelle& cfg) {
  std::string sprache = json_wert::text_oder_leer(cfg.get("language", "de"));
  return sprache.empty() ? "de" : sprache;
}

void _asr_save_checked(config::Config& cfg, const nlohmann::ordered_json& expected) {
  // No other thread's save may land between the write and the check.
  auto transaktion = cfg.transaction();
  if (auto ec = cfg.save()) throw std::system_error(ec, "Einstellungen nicht gespeichert");
  gespeichert_bestaetigen(expected, config::saved_asr_config());
}

std::pair<std::string, std::string> parakeet_pfade() noexcept {
  try {
    auto& p = verdrahtung::nachbarn::alle().parakeet;
    std::string modell = p.modell_dir();
    return {modell, p.laufzeit_dir()};
  } catch (...) {
    return {"", ""};
  }
}

bool parakeet_paket_da(const config::Quelle& cfg) {
  auto backend = cfg.get("backend", "");
  if (!backend.is_string() || backend.get<std::string>() != "parakeet") return false;
  if (cfg.get("parakeet_bestaetigt", false) != true) return false;
  try {
    return verdrahtung::nachbarn::alle().parakeet.ist_bereit();
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::app_engines
