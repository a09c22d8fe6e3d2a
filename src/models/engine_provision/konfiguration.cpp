#include <array>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "models/engine_provision/engine_provision.h"
#include "models/hardware.h"

namespace quorvel::engine_provision {

namespace {

constexpr std::array<std::string_view, 3> VARIANTEN = {"cuda", "vulkan", "cpu"};

bool bekannt(std::string_view v) { return std::find(VARIANTEN.begin(), VARIANTEN.end(), v) != VARIANTEN.end(); }

std::string _cfg_get(const config::Quelle& cfg, const std::string& key) {
  auto wert = cfg.get(key, nullptr);
  return wert.is_string() ? wert.get<std::string>() : std::string();
}

std::string getrimmt(const std::string& text) { return text::to_utf8(text::strip(text::from_utf8(text))); }

Erkennung hardware_erkennung() {
  auto info = hardware::detect_gpu();
  return {info.engine, info.sicher};
}

}  // namespace

std::string chosen_variant(const config::Quelle& cfg) {
  std::string v = text::lower_utf8(getrimmt(_cfg_get(cfg, "engine_variant")));
  if (bekannt(v)) return v;
  try {
    std::string erkannt = hardware::detect_gpu().engine;
    return bekannt(erkannt) ? erkannt : "cpu";
  } catch (...) {
    return "cpu";
  }
}

bool needs_provision(const config::Quelle& cfg, bool frozen, bool pinned) {
  // A development run starts the server it built itself, unless pinned.
  if (!frozen && !pinned) return false;
  if (_cfg_get(cfg, "backend") != "whispercpp") return false;
  if (!getrimmt(_cfg_get(cfg, "whispercpp_exe")).empty()) return false;
  if (pinned) {
    std::string v = text::lower_utf8(getrimmt(_cfg_get(cfg, "engine_variant")));
    return !bekannt(v) || !is_installed(v, true);
  }
  if (!is_installed()) return true;
  _vc_laufzeit_beilegen(whisper_dir());
  std::string v = _cfg_get(cfg, "engine_variant");
  std::string m = _marker_variant().value_or("");
  return !v.empty() && !m.empty() && m != v;
}

std::string provision_for_config(config::Einstellungen& cfg, const downloader::Progress& progress,
                                 const Erkennen& detect, const Installieren& install, bool pinned) {
  auto installieren = [&](const std::string& v) {
    return install ? install(v, progress, pinned) : ensure_engine(v, progress, {}, pinned);
  };
  std::string expert = getrimmt(_cfg_get(cfg, "whispercpp_exe"));
  if (pinned && !expert.empty()) return expert;
  if (pinned && !detect) return installieren(chosen_variant(cfg));
  std::string variant = _cfg_get(cfg, "engine_variant");
  if (variant.empty()) {
    bool sicher = false;
    try {
      Erkennung erkannt = detect ? detect() : hardware_erkennung();
      variant = erkannt.engine;
      sicher = erkannt.sicher;
    } catch (...) {
      variant.clear();
      sicher = false;
    }
    if (variant.empty()) variant = "cpu";
    // An unsure answer (a cold start, a missing driver tool) is used for
    // this run only, so a machine with a graphics card is asked again.
    if (sicher) cfg.set("engine_variant", variant);
  }
  return installieren(variant);
}

}  // namespace quorvel::engine_provision
