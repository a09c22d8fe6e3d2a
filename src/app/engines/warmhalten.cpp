#include "app/engines/warmhalten.h"

#include <pthread.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/config_abgeleitet.h"
#include "core/json_wert.h"
#include "models/hardware.h"

namespace quorvel::app_engines {
namespace {

using Json = nlohmann::ordered_json;

Json gespeichert(const config::Quelle& cfg) {
  try {
    return cfg.get("modell_warmhalten", nullptr);
  } catch (...) {
    return nullptr;  // unreadable counts as undecided
  }
}

bool leer(const Json& wert) { return wert.is_null() || (wert.is_string() && wert.get<std::string>().empty()); }

bool auf_grafikkarte_genug(const config::Quelle& cfg, const GpuBestand& bestand) {
  try {
    const std::string variante = json_wert::als_text(cfg.get("engine_variant", ""));
    const bool grafik = json_wert::als_text(cfg.get("backend", "whispercpp")) == "whispercpp" &&
                        std::find(config::WARMHALTEN_VARIANTEN.begin(), config::WARMHALTEN_VARIANTEN.end(),
                                  variante) != config::WARMHALTEN_VARIANTEN.end();
    const double mb = (bestand.bester ? bestand.bester->vram_gb.value_or(0.0) : 0.0) * 1024.0;
    return grafik && mb >= config::WARMHALTEN_VRAM_MB;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool warmhalten_entscheiden(config::Einstellungen& cfg, const BestandsQuelle& bestand, double warte) noexcept {
  if (Json wert = gespeichert(cfg); !leer(wert)) return json_wert::wahr(wert);
  std::optional<GpuBestand> inventar;
  try {
    if (bestand) inventar = bestand(warte);
  } catch (...) {
    inventar.reset();
  }
  // A guessed "no" is never stored: the next start decides again.
  if (!inventar) return false;
  const bool ergebnis = auf_grafikkarte_genug(cfg, *inventar);
  try {
    cfg.set("modell_warmhalten", ergebnis);
    // The old default idle time goes up once, with the first decision.
    if (json_wert::als_ganzzahl(cfg.get("idle_unload_min", 0)).value_or(-1) == 5) cfg.set("idle_unload_min", 10);
  } catch (...) {
  }
  try {
    (void)cfg.save();
  } catch (...) {
  }
  return ergebnis;
}

BestandsQuelle gpu_bestand_quelle() {
  return [](double warte) -> std::optional<GpuBestand> {
    const std::optional<hardware::GpuBestand> bestand = hardware::bestand(warte);
    if (!bestand) return std::nullopt;
    GpuBestand sicht;
    if (const auto bester = bestand->bester()) sicht.bester = GpuAdapter{bester->vram_gb};
    return sicht;
  };
}

void Warmhalten::starten(config::Einstellungen& cfg) {
  (void)warmhalten_entscheiden(cfg, bestand_, 0.0);
  if (!leer(gespeichert(cfg))) return;
  faden_ = std::jthread([this, &cfg] {
    pthread_setname_np(pthread_self(), "warmhalten");
    (void)warmhalten_entscheiden(cfg, bestand_, 3.0);
  });
}

void Warmhalten::beenden() noexcept {
  if (faden_.joinable()) faden_.join();
}

}  // namespace quorvel::app_engines
