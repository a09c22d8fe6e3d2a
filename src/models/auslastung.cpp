#include "models/auslastung.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text/utf8_text.h"
#include "models/hardware_intern.h"
#include "models/monitor.h"
#include "models/optimizer.h"

namespace quorvel::auslastung {

std::string text_von(const Json& wert) {
  if (wert.is_null()) return "";
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "";
  if (wert.is_number()) return wert.get<double>() == 0.0 ? "" : wert.dump();
  return wert.empty() ? "" : wert.dump();
}

namespace {

Json zahl_oder_null(const std::optional<double>& z) { return z ? Json(*z) : Json(nullptr); }

Json reihe(const Json& verlaeufe_liste) {
  Json out = Json::array();
  if (!verlaeufe_liste.is_array()) return out;
  const std::size_t n = verlaeufe_liste.size();
  for (std::size_t i = n > VERLAUF_LAENGE ? n - VERLAUF_LAENGE : 0; i < n; ++i) {
    if (!verlaeufe_liste[i].is_null()) out.push_back(verlaeufe_liste[i]);
  }
  return out;
}

}  // namespace

const char* key_gpu_zustand(std::string_view zustand) {
  if (zustand == GPU_KEINE) return "load.na.keine_gpu";
  if (zustand == GPU_UNGENUTZT) return "load.na.gpu_ungenutzt";
  if (zustand == GPU_UNMESSBAR) return KEY_MESSLUECKE;
  return nullptr;
}

std::optional<double> _zahl(const Json& wert) {
  std::optional<double> z;
  if (wert.is_number()) z = wert.get<double>();
  if (wert.is_string()) z = hardware::_als_zahl(wert.get<std::string>());
  if (!z || std::isnan(*z)) return std::nullopt;
  return z;
}

bool rechnet_auf_gpu(std::string_view backend, std::optional<std::string_view> variant) {
  if (backend != "whispercpp") return false;
  const std::string bauart = text::lower_utf8(text::strip_utf8(variant.value_or("")));
  return bauart.empty() || std::find(GPU_BAUARTEN.begin(), GPU_BAUARTEN.end(), bauart) != GPU_BAUARTEN.end();
}

std::string geraet_von(std::string_view backend, std::optional<double> gpu_pct) {
  return backend == "whispercpp" && gpu_pct ? "gpu" : "cpu";
}

bool messluecke_von(std::string_view backend, std::optional<double> gpu_pct, std::optional<double> cpu_pct) {
  if (backend == "whispercpp" && !gpu_pct) return true;
  return !cpu_pct;
}

std::string gpu_zustand_von(const ZustandEingang& e) {
  if (e.gpu_vorhanden == false) return GPU_KEINE;
  if (!rechnet_auf_gpu(e.backend, e.variant)) return GPU_UNGENUTZT;
  return e.gpu_pct ? GPU_MESSBAR : GPU_UNMESSBAR;
}

int fenster_anzahl(std::optional<double> ton_s) {
  if (!ton_s || !std::isfinite(*ton_s) || *ton_s <= 0.0) return 0;
  return std::max(1, static_cast<int>(std::ceil(*ton_s / FENSTER_S)));
}

std::string klasse_von(double t_fenster) {
  try {
    return optimizer::klassifiziere(t_fenster);
  } catch (...) {
    return "";
  }
}

int rang_von(const RangEingang& e) {
  if (!e.server_bereit) return 1;
  if (e.backend == "faster-whisper") {
    if (!e.fallback.empty()) return 2;
    if (e.model_size.starts_with("large")) return 3;
    return 4;
  }
  if (e.gpu_pct && e.gpu_leerlauf && *e.gpu_leerlauf > GPU_BELEGT_AB) return 5;
  if (e.t_fenster >= ZAEH_AB_S) return 6;
  if (e.ton_s && fenster_anzahl(e.ton_s) >= LANG_AB_FENSTER) return 7;
  const std::string klasse = klasse_von(e.t_fenster);
  if (klasse == "D" || klasse == "E") return 8;
  return 0;
}

Auslastungsquelle::Auslastungsquelle(const monitor::ResourceMonitor* monitor, CfgLesen cfg_lesen)
    : monitor_(monitor), cfg_(std::move(cfg_lesen)) {}

Json Auslastungsquelle::momentaufnahme() const {
  // One record: the figures, the history and the idle load of the same tick.
  const auto stand = monitor_ ? monitor_->stand() : nullptr;
  const Json daten = stand && stand->data.is_object() ? stand->data : Json::object();
  const auto feld = [&](const char* key) { return daten.contains(key) ? daten[key] : Json(); };
  const std::string backend = text_von(cfg_("backend", ""));
  const std::string variant = text_von(cfg_("engine_variant", ""));
  const std::string fallback = text_von(cfg_("gpu_fallback_grund", ""));
  const std::string model_size = text_von(cfg_("model_size", ""));
  double t_fenster = 0.0;
  {
    const Json roh = cfg_("t_fenster_s", 0.0);
    if (roh.is_boolean()) {
      t_fenster = roh.get<bool>() ? 1.0 : 0.0;
    } else if (!roh.is_null()) {
      t_fenster = _zahl(roh).value_or(0.0);
    }
  }
  const auto gpu_pct = _zahl(feld("gpu_pct"));
  const auto cpu_pct = _zahl(feld("cpu_pct"));
  Json mess = Json::object();
  for (const char* key : {"cpu_pct", "ram_gb", "gpu_pct", "vram_gb"}) {
    if (const auto z = _zahl(feld(key))) mess[key] = *z;
  }
  const std::string geraet = geraet_von(backend, gpu_pct);
  const bool luecke = messluecke_von(backend, gpu_pct, cpu_pct);
  const std::optional<double> gpu_leerlauf = stand ? stand->gpu_leerlauf : std::nullopt;
  Json verlauf_cpu = Json::array();
  Json verlauf_gpu = Json::array();
  if (stand) {
    verlauf_cpu = reihe(Json(stand->verlauf_cpu));
    verlauf_gpu = reihe(Json(stand->verlauf_gpu));
  }
  const auto als_text = [&](const char* key) {
    const Json w = feld(key);
    return w.is_string() ? w.get<std::string>() : (w.is_null() ? std::string() : text_von(w));
  };
  const Json vorhanden_roh = feld("gpu_vorhanden");
  std::optional<bool> gpu_vorhanden;
  if (!vorhanden_roh.is_null()) gpu_vorhanden = text_von(vorhanden_roh) != "";
  const std::string zustand = gpu_zustand_von({backend, variant, gpu_pct, gpu_vorhanden});
  const int rang = rang_von({server_bereit_, backend, fallback, model_size, gpu_pct, gpu_leerlauf, t_fenster, ton_s_});
  std::string grund_key = RANG_KEY[static_cast<std::size_t>(rang)];
  if (rang == 0 && luecke) {
    const char* k = key_gpu_zustand(zustand);
    grund_key = k ? k : KEY_MESSLUECKE;
  }
  Json s = Json::object();
  s["backend"] = backend;
  s["variant"] = variant;
  s["fallback"] = fallback;
  s["modelSize"] = model_size;
  s["serverBereit"] = server_bereit_;
  s["mess"] = mess;
  s["gpuLeerlauf"] = zahl_oder_null(gpu_leerlauf && !std::isnan(*gpu_leerlauf) ? gpu_leerlauf : std::nullopt);
  s["verlauf"] = geraet == "gpu" ? verlauf_gpu : verlauf_cpu;
  s["verlaufCpu"] = verlauf_cpu;
  s["verlaufGpu"] = verlauf_gpu;
  s["gpuQuelle"] = als_text("gpu_quelle");
  s["gpuMessgrund"] = als_text("gpu_messgrund");
  s["gpuZustand"] = zustand;
  s["gpuVorhanden"] = gpu_vorhanden ? Json(*gpu_vorhanden) : Json(nullptr);
  s["vramProzess"] = zahl_oder_null(_zahl(feld("vram_prozess_gb")));
  s["tFenster"] = t_fenster;
  s["tonS"] = zahl_oder_null(ton_s_);
  s["verstrichen"] = zahl_oder_null(verstrichen_);
  s["ladeS"] = zahl_oder_null(lade_s_);
  s["geraet"] = geraet;
  s["messluecke"] = luecke;
  s["gemessen"] = !luecke;
  s["rang"] = rang;
  s["grundKey"] = grund_key;
  s["klasse"] = klasse_von(t_fenster);
  s["taktMs"] = TAKT_MS;
  for (const auto& [key, wert] : mess.items()) s[key] = wert;
  return s;
}

}  // namespace quorvel::auslastung
