// Keeping a broken GPU engine from ending in a dead dictation without ever
// moving the user's choice of recogniser: the start repair of an old
// automatic switch, the one new provisioning per run, and the move to the
// processor build when Vulkan cannot run here. Only the engine variant moves;
// it came from hardware detection, never from the user.
#include <ctime>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_meldungen.h"
#include "core/fehlercodes.h"
#include "core/json_wert.h"
#include "models/asr_policy.h"
#include "models/downloader/fehler.h"

namespace quorvel::controller {
namespace {

// How many missing loader functions the record keeps.
constexpr std::size_t FEHLT_HOECHSTENS = 5;

bool gpu_variante(const std::string& variante) { return variante == "cuda" || variante == "vulkan"; }

std::optional<ladepruefung::VulkanUntauglich> als_vulkan(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const ladepruefung::VulkanUntauglich& e) {
    return e;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void Controller::_engine_heilen() noexcept {
  try {
    config::Config& cfg = *config_;
    if (config::text_von(cfg, "gpu_fallback_grund") != "engine_start" || !gpu_variante(config::text_von(cfg, "engine_variant")) ||
        config::text_von(cfg, "backend") != "faster-whisper") {
      return;
    }
    {
      auto tx = cfg.transaction();
      cfg.set("backend", "whispercpp");
      cfg.set("gpu_fallback_grund", "");
      cfg.save();
    }
    verdrahtung::log_zeile("engine", "geheilt: backend zurueck auf whispercpp (alter engine_start-Merker aus _try_cpu_fallback)");
  } catch (...) {
    verdrahtung::log_internal("engine_heilen", std::current_exception());
  }
}

bool Controller::_engine_selbstheilung(std::exception_ptr fehler) noexcept {
  try {
    if (engine_heilversuch_getan_.load()) return false;
    const std::string code = app_engines::_engine_code(fehler);
    if (code != "E-100" && code != "E-103") return false;
    // Used up from here on, whatever follows.
    if (engine_heilversuch_getan_.exchange(true)) return false;
    if (config::text_von(*config_, "backend") != "whispercpp" || !gpu_variante(config::text_von(*config_, "engine_variant"))) return false;
    try {
      bausteine_.verwaltung.bereitstellung.provision_for_config(*config_, {}, false);
      lade_unter_vorrang();
      verdrahtung::log_zeile("engine", "selbstgeheilt nach " + code + ": Engine neu beschafft");
      return true;
    } catch (...) {
      verdrahtung::log_internal("engine_selbstheilung", std::current_exception());
      return false;
    }
  } catch (...) {
    return false;
  }
}

Controller::Rueckfall Controller::_vulkan_rueckfall(std::exception_ptr fehler) {
  const auto vulkan = als_vulkan(fehler);
  if (!vulkan || vulkan_rueckfall_getan_.load() || config::text_von(*config_, "backend") != "whispercpp") return Rueckfall::nein;
  if (vulkan_rueckfall_getan_.exchange(true)) return Rueckfall::nein;
  try {
    _auf_prozessor(*vulkan);
  } catch (const downloader::DownloadError&) {
    const auto eigener = std::current_exception();
    const std::string id = verdrahtung::log_internal("vulkan_rueckfall", eigener);
    engine_melden(fehlercodes::mit_code(app_engines::_download_meldung(eigener, id), app_engines::_engine_code(eigener)));
    return Rueckfall::gemeldet;
  } catch (const std::exception&) {
    verdrahtung::log_internal("vulkan_rueckfall", std::current_exception());
    return Rueckfall::nein;
  }
  try {
    lade_unter_vorrang();
  } catch (const std::exception&) {
    verdrahtung::log_internal("vulkan_rueckfall", std::current_exception());
    return Rueckfall::nein;
  }
  return Rueckfall::ja;
}

Json Controller::gpu_untauglich_satz(const ladepruefung::VulkanUntauglich& fehler, const std::string& lader) {
  const auto& liste = fehler.fehlt();
  const Json fehlt(std::vector<std::string>(liste.begin(), liste.begin() + std::min(liste.size(), FEHLT_HOECHSTENS)));
  return Json{{"grund", fehler.grund().empty() ? "vulkan_lader" : fehler.grund()},
              {"fehlt", fehlt},
              {"seit", static_cast<long long>(std::time(nullptr))},
              {"lader", lader}};
}

void Controller::_auf_prozessor(const ladepruefung::VulkanUntauglich& fehler) {
  const auto& wege = bausteine_.verwaltung.bereitstellung;
  config::Config& cfg = *config_;
  // Read before the settings lock is taken: it looks at files.
  const std::string lader = wege.lader_kennung();
  {
    auto tx = cfg.transaction();
    cfg.set("engine_variant", "cpu");
    if (asr_policy::pinned_runtime(cfg)) cfg.set("asr_runtime_variant", "cpu");
    cfg.set("gpu_untauglich", gpu_untauglich_satz(fehler, lader));
    cfg.save();
  }
  verdrahtung::log_zeile("engine", "Vulkan nicht nutzbar (" + fehler.technisch() + "), Engine auf dem Prozessor");
  const bool gepinnt = asr_policy::pinned_runtime(cfg);
  if (wege.needs_provision(cfg, wege.frozen(), gepinnt)) wege.provision_for_config(cfg, {}, gepinnt);
  engine_tauschen(std::shared_ptr<recogniser::Recogniser>(bausteine_.verwaltung.build_engine(cfg)));
}

}  // namespace quorvel::controller
