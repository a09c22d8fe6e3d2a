#include "app/start/start_pruefungen.h"

#include <iostream>

#include "app/verdrahtung/app_log.h"
#include "app/engines/engines.h"
#include "app/engines/parakeet_anlaeufe.h"
#include "core/config_defaults.h"
#include "core/erststart.h"
#include "core/json_wert.h"
#include "core/version.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraeteliste.h"
#include "dictation/engines/dienste.h"
#include "models/optimizer.h"
#include "update/neuigkeiten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

Json zurueck(const char* key) {
  const Json& vorgaben = config::DEFAULTS();
  if (vorgaben.contains(key)) return vorgaben[key];
  return std::string_view(key) == "accuracy_reduced" ? Json(false) : Json("");
}

}  // namespace

Rechnerpruefung rechnerpruefung_vorgabe() {
  return Rechnerpruefung{
      .hw_key = [] { return optimizer::hw_key(); },
      .modelldatei_da = [](const config::Quelle& cfg) { return app_engines::_modelldatei_da(cfg); },
      .parakeet_paket_da = [](const config::Quelle& cfg) { return app_engines::parakeet_paket_da(cfg); },
  };
}

bool _check_hw_change(config::Config& cfg, const Rechnerpruefung& wege) noexcept {
  try {
    std::string jetzt;
    try {
      jetzt = wege.hw_key();
    } catch (...) {
      return false;
    }
    if (jetzt.empty()) return false;
    const std::string vorher = json_wert::text_oder_leer(cfg.get("hw_fingerprint", ""));
    const bool gewechselt = !vorher.empty() && vorher != jetzt;
    if (gewechselt) {
      const bool modell_bleibt = wege.modelldatei_da(cfg);
      const bool parakeet_bleibt = wege.parakeet_paket_da(cfg);
      for (const char* key : _HW_TUNED_KEYS) {
        const std::string_view k(key);
        if ((k == "model_size" && modell_bleibt) || (k == "backend" && parakeet_bleibt)) continue;
        cfg.set(key, k == "cpu_threads" ? Json(nullptr) : zurueck(key));
      }
      // The telemetry store is created after this check; construction hands
      // it the discard before any dictation is measured.
      verdrahtung::log_zeile("perf", "Rechnerwechsel - gemessene Werte verworfen");
    }
    if (jetzt != vorher) {
      cfg.set("hw_fingerprint", jetzt);
      cfg.save();
    }
    return gewechselt;
  } catch (...) {
    verdrahtung::log_internal("hw_wechsel", std::current_exception());
    return false;
  }
}

void _kerne_neu_berechnen(config::Config& cfg, const std::function<int()>& jetzt,
                          const std::function<int()>& bis_1061) noexcept {
  try {
    if (json_wert::wahr(cfg.get("kerne_automatisch_2026_10", false))) return;
    const long long alt = json_wert::als_ganzzahl(cfg.get("cpu_threads", 0)).value_or(0);
    auto tx = cfg.transaction();
    if (alt != 0 && alt == bis_1061() && alt != jetzt()) cfg.set("cpu_threads", nullptr);
    cfg.set("kerne_automatisch_2026_10", true);
    cfg.save();
  } catch (...) {
    verdrahtung::log_internal("kerne_neu", std::current_exception());
  }
}

void _kerne_neu_berechnen(config::Config& cfg) noexcept {
  _kerne_neu_berechnen(cfg, [] { return engines::thread_count(); }, [] { return optimizer::thread_count_bis_1061(); });
}

std::string _pruefe_erststart(config::Config& cfg, bool hw_gewechselt, const std::function<Json()>& geraete) {
  const std::string version = version::VERSION;
  Json liste = Json::array();
  try {
    liste = geraete();
  } catch (...) {
    // The rules then see no devices, which proves nothing missing.
  }
  try {
    // Read before the rules overwrite it with this version.
    const std::string letzte_vorher = json_wert::text_oder_leer(cfg.get(erststart::K_LETZTE_VERSION, ""));
    const std::string grund = erststart::pruefe(cfg, version, hw_gewechselt, liste);
    try {
      if (neuigkeiten::beim_start(cfg, version, letzte_vorher, grund)) {
        std::cout << "[neuigkeiten] ausstehend fuer " << version << " (zuletzt gesehen " << neuigkeiten::gesehen(cfg)
                  << ")" << std::endl;
      }
    } catch (const std::exception& e) {
      std::cout << "[neuigkeiten] nicht pruefbar: " << e.what() << std::endl;
    }
    if (!grund.empty()) {
      cfg.set(erststart::K_SETUP_GRUND, grund);
      std::cout << "[erststart] Einrichtung noetig, Grund: " << grund << std::endl;
    }
    cfg.save();
    return grund;
  } catch (const std::exception& e) {
    std::cout << "[erststart] Pruefung fehlgeschlagen: " << e.what() << std::endl;
    return "";
  }
}

std::string _pruefe_erststart(config::Config& cfg, bool hw_gewechselt) {
  // The start began reading the devices beside its other work; the check
  // takes that reading rather than scanning again here.
  return _pruefe_erststart(cfg, hw_gewechselt, [] { return audio_wahl::als_json(audio::geraete_jetzt()); });
}

}  // namespace quorvel::start
