#include "app/engines/parakeet_anlaeufe.h"

#include <algorithm>
#include <string>

#include "app/verdrahtung/app_log.h"
#include "app/engines/modell_pruefungen.h"
#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "dictation/engines/cpu_engine/pipeline.h"
#include "models/asr_policy.h"
#include "models/model_manager.h"
#include "models/models_catalog.h"

namespace quorvel::app_engines {
namespace {

// The processor engine's public repositories of the expert model sizes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> CT2_SIZE_REPO{{
    {"tiny", "Systran/faster-whisper-tiny"},
    {"base", "Systran/faster-whisper-base"},
    {"small", "Systran/faster-whisper-small"},
    {"medium", "Systran/faster-whisper-medium"},
}};

std::string sprache(const config::Quelle& cfg) {
  const std::string lang = config::text_von(cfg, "language");
  return lang.empty() ? std::string("de") : lang;
}

}  // namespace

int parakeet_budget(std::string_view grund) noexcept {
  const auto it = std::find_if(_PARAKEET_ANLAEUFE.begin(), _PARAKEET_ANLAEUFE.end(),
                               [&](const auto& eintrag) { return eintrag.first == grund; });
  return it == _PARAKEET_ANLAEUFE.end() ? 0 : it->second;
}

int parakeet_anlaeufe(const config::Quelle& cfg) {
  const long long n = json_wert::als_ganzzahl(cfg.get("parakeet_anlaeufe", 0)).value_or(0);
  return static_cast<int>(std::clamp<long long>(n, -1000000, 1000000));
}

void _parakeet_wiederaufnahme(config::Config& cfg) {
  if (config::text_von(cfg, "backend") == "parakeet") return;
  const std::string grund = config::text_von(cfg, "parakeet_fallback_grund");
  const int budget = parakeet_budget(grund);
  if (budget == 0) return;
  const int anlaeufe = parakeet_anlaeufe(cfg);
  if (anlaeufe >= budget) return;
  if (cfg.get("parakeet_bestaetigt", false) != true) return;
  if (!models_catalog::parakeet_moeglich(sprache(cfg))) return;
  {
    // Reason and count stay: the next failure counts on.
    auto tx = cfg.transaction();
    cfg.set("backend", "parakeet");
    cfg.save();
  }
  verdrahtung::log_zeile("parakeet", "Neuer Anlauf (Grund war " + grund + ", " + std::to_string(anlaeufe) + "/" +
                            std::to_string(budget) + " verbraucht)");
}

bool _modelldatei_da(const config::Quelle& cfg) noexcept {
  try {
    const std::string size(text::strip_utf8(config::text_von(cfg, "model_size")));
    if (size.empty()) return false;
    const auto repo = std::find_if(CT2_SIZE_REPO.begin(), CT2_SIZE_REPO.end(),
                                   [&](const auto& eintrag) { return eintrag.first == size; });
    if (repo != CT2_SIZE_REPO.end()) {
      if (ct2_modell_da(std::string(repo->second))) return true;
      // The processor engine loads the GGML file of the same model.
      transcriber::ModellAuftrag auftrag;
      auftrag.name = size;
      auftrag.download_root = model_manager::_models_root().string();
      std::error_code ec;
      return std::filesystem::is_regular_file(transcriber::ggml_datei(auftrag), ec);
    }
    const std::string lang = sprache(cfg);
    const std::string profil = asr_policy::profile(cfg);
    if (model_manager::is_ggml_available(lang, profil)) return true;
    const auto& eintrag = asr_policy::entry(cfg);
    if (eintrag.model_id == "whisper-large-v3") return model_manager::is_ct2_available(lang, profil);
    return eintrag.ct2_repo && ct2_modell_da(*eintrag.ct2_repo);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::app_engines
