#include "app/engines/engine_bereitstellung.h"

#include "app/engines/engine_fabrik.h"
#include "core/paths.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "models/engine_provision/engine_provision.h"
#include "models/model_manager.h"
#include "models/qwen_provision.h"
#include "models/qwen_provision/installation/installation.h"

namespace quorvel::app_engines {

Bereitstellung bereitstellung_vorgabe() {
  return Bereitstellung{
      .frozen = [] { return paths::is_frozen(); },
      .needs_provision = [](const config::Quelle& cfg, bool frozen,
                            bool pinned) { return engine_provision::needs_provision(cfg, frozen, pinned); },
      .provision_for_config =
          [](config::Einstellungen& cfg, const downloader::Progress& progress, bool pinned) {
            return engine_provision::provision_for_config(cfg, progress, {}, {}, pinned);
          },
      .chosen_variant = [](const config::Quelle& cfg) { return engine_provision::chosen_variant(cfg); },
      .fehlende_funktionen = [](std::string_view ordner) { return ladepruefung::fehlende_funktionen(ordner); },
      .lader_tauglich = [] { return ladepruefung::lader_tauglich(); },
      .lader_kennung = [] { return ladepruefung::lader_kennung(); },
      .ggml_da = [](const std::string& sprache,
                    const std::string& profil) { return model_manager::is_ggml_available(sprache, profil); },
      .ggml_pfad = [](const std::string& sprache,
                      const std::string& profil) { return model_manager::ggml_local_path(sprache, profil); },
      .ensure_ggml =
          [](const std::string& sprache, const downloader::Progress& progress, const std::string& profil) {
            return model_manager::ensure_ggml(sprache, progress, profil);
          },
      .ggml_url = [](const std::string& sprache,
                     const std::string& profil) { return model_manager::ggml_url(sprache, profil); },
      .qwen_modelle_da = [] { return qwen_provision::modelle_da(); },
      .qwen_runtime_da = [](const std::string& variante) { return EngineQuellen{}.qwen_laufzeit_da(variante); },
      .qwen_runtime_holen = [](const std::string& variante,
                               const downloader::Progress& progress) { qwen_provision::ensure_runtime(variante, progress); },
  };
}

}  // namespace quorvel::app_engines
