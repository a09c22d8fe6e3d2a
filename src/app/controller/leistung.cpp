// The controller's side of the adaptive performance level: what the user
// really waited in the last dictations against the set-up measurement, and
// the governor's decision applied or offered. The unit is seconds of
// computing per 30-second audio window.
#include <cmath>
#include <cstdio>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/json_wert.h"
#include "models/optimizer.h"
#include "models/perf_governor.h"

namespace quorvel::controller {
namespace {

// The ten keys a performance patch may set, in their order.
constexpr const char* PATCH_KEYS[] = {"model_size", "compute_type", "cpu_threads", "live_preview",
                                      "tier",       "beam_size",    "accuracy_reduced", "mitlaufen",
                                      "mitlaufen_gedrosselt", "mitlauf_gedrosselt_grund"};

std::string sek(double s) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%.2f", s);
  return puffer;
}

double wanduhr() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

}  // namespace

void Controller::_maybe_adapt() noexcept {
  try {
    const auto perf = perf_.load();
    if (!perf) return;
    config::Config& cfg = *config_;
    const double t_fenster_vorher = _mitlauf_t_fenster();
    Json schnappschuss = perf->snapshot();
    schnappschuss["gpu_engine"] = config::text_von(cfg, "engine_variant");
    schnappschuss["gpu_fallback_grund"] = config::text_von(cfg, "gpu_fallback_grund");
    _kreuzprobe(schnappschuss);
    if (config::text_von(cfg, "adaptive_mode", "smart") == "off") return;
    if (lage_.paused.load() || config::text_von(cfg, "perf_level", "auto") != "auto") return;
    const bool gestoert = json_wert::wahr(cfg.get("mitlauf_stoerungen", 0));
    Json patch = perf_governor::current_patch(cfg, gestoert ? _mitlauf_mikrofonname() : std::string());
    const bool mitlaufen = _mitlauf_gewuenscht();
    patch["mitlaufen"] = mitlaufen;
    patch["mitlauf_laeuft"] = mitlaufen && perf_governor::mitlauf_gate(t_fenster_vorher, std::nullopt, mitlaufen).an;
    try {
      const int langsam = static_cast<int>(json_wert::als_ganzzahl(schnappschuss.value("slow_streak", Json(0))).value_or(0));
      const bool vorschlag = perf_governor::brimo_vorschlag(patch, config::text_von(cfg, "language", "de"), langsam);
      const bool gesetzt = !config::text_von(cfg, "brimo_vorschlag_grund").empty();
      if (vorschlag != gesetzt) {
        cfg.set("brimo_vorschlag_grund", vorschlag ? "langsam" : "");
        cfg.save();
      }
    } catch (...) {
      // The suggestion is bookkeeping; the decision still comes.
    }
    const auto entscheidung = perf_governor::decide(patch, schnappschuss, perf->last_change_ts(), wanduhr());
    if (entscheidung.direction == "none" || !entscheidung.new_patch.is_object() || entscheidung.new_patch.empty()) {
      return;
    }
    Q_EMIT sig_perf(QString::fromStdString(entscheidung.direction), entscheidung.new_patch,
                    QString::fromStdString(entscheidung.reason));
  } catch (...) {
  }
}

void Controller::_kreuzprobe(const Json& schnappschuss) noexcept {
  try {
    const int n = perf_governor::messungen_aus(schnappschuss);
    if (n < _KREUZPROBE_AB) return;
    const double t_betrieb = perf_governor::t_fenster_aus(schnappschuss, _KREUZPROBE_AB, false);
    config::Config& cfg = *config_;
    const Json gespeichert = cfg.get("t_fenster_s", 0.0);
    const double t_setup = gespeichert.is_number() ? gespeichert.get<double>() : 0.0;
    const bool unvermessen = t_setup <= 0.0 && t_betrieb > 0.0;
    const std::string stand = config::text_von(cfg, "bench_status");
    const long long n_gesamt = json_wert::als_ganzzahl(schnappschuss.value("n_samples", Json(0))).value_or(0);
    const bool stehengeblieben =
        (stand == "fehler" || stand == "unplausibel") && n_gesamt >= _BANKWERT_AB && t_betrieb > 0.0;
    if (!unvermessen && !stehengeblieben && !perf_governor::kreuzprobe(t_betrieb, t_setup)) return;
    {
      auto tx = cfg.transaction();
      cfg.set("t_fenster_s", std::round(t_betrieb * 1000.0) / 1000.0);
      cfg.set("perf_klasse", optimizer::klassifiziere(t_betrieb));
      cfg.set("bench_status", "betrieb");
      cfg.save();
    }
    if (stehengeblieben && !unvermessen) {
      verdrahtung::log_zeile("perf", "Einmessung steht auf '" + stand + "' - Betrieb gilt: " + sek(t_betrieb) + "s je Fenster aus " +
                            std::to_string(n) + " Diktaten (" + std::to_string(n_gesamt) + " verbucht)");
    } else if (unvermessen) {
      verdrahtung::log_zeile("perf", "nie eingemessen - Betrieb gilt: " + sek(t_betrieb) + "s je Fenster aus " + std::to_string(n) +
                            " Diktaten");
    } else {
      verdrahtung::log_zeile("perf", "Kreuzprobe: Einrichtung " + sek(t_setup) + "s je Fenster, Betrieb " + sek(t_betrieb) +
                            "s - Betrieb gilt");
    }
  } catch (...) {
  }
}

void Controller::_on_perf_decision(const QString& direction, const Json& patch, const QString& reason) {
  const std::string modus = config::text_von(*config_, "adaptive_mode", "smart");
  if (modus == "auto" || (modus == "smart" && direction == "down")) return _apply_perf_patch(patch);
  try {
    if (fenster::Hauptbruecke* b = bruecke()) {
      b->set_perf_hint(QString::fromStdString(verdrahtung::nachbarn::alle().oberflaeche.t(reason.toStdString(), {})), patch);
    }
  } catch (...) {
    // A banner that cannot be shown offers nothing.
  }
}

void Controller::_apply_perf_patch(const Json& patch) {
  if (!patch.is_object() || patch.empty()) return;
  config::Config& cfg = *config_;
  const bool gedrosselt_vorher = json_wert::wahr(cfg.get("mitlaufen_gedrosselt", false));
  {
    auto tx = cfg.transaction();
    // The governor hands over only what it moves; the stored measurement
    // describes another set-up only where model, engine or beam width differ.
    bool veraltet = false;
    for (const char* key : {"model_size", "backend", "beam_size"}) {
      veraltet = veraltet || (patch.contains(key) && patch[key] != cfg.get(key, nullptr));
    }
    for (const char* key : PATCH_KEYS) {
      if (patch.contains(key)) cfg.set(key, patch[key]);
    }
    if (veraltet) cfg.set("bench_status", "veraltet");
    cfg.save();
  }
  if (json_wert::wahr(cfg.get("mitlaufen_gedrosselt", false)) != gedrosselt_vorher) _mitlauf_stand_melden();
  if (const auto perf = perf_.load()) perf->note_change(wanduhr());
  try {
    if (fenster::Hauptbruecke* b = bruecke()) b->set_perf_hint({});
  } catch (...) {
  }
  const Json daten = *cfg.data();
  _apply_settings(daten);
}

}  // namespace quorvel::controller
