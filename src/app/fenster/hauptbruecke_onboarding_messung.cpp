#include <algorithm>
#include <string>

#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "models/optimizer.h"

// The onboarding's measurement step: started once, followed through the
// run's progress, a hint when it takes longer, and its result texts.
namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

// Stands for a run without a usable measurement.
Json ohne_messung_patch() { return Json{{"bench_status", "fehler"}}; }

}  // namespace

void Hauptbruecke::onb_optimierung_einrichten() {
  connect(this, &Hauptbruecke::optimizeProgress, this, &Hauptbruecke::_on_onb_optimize_progress);
  connect(this, &Hauptbruecke::optimizeDone, this, [this](const QVariant&) { _on_onb_optimize_end(); });
  connect(this, &Hauptbruecke::optimizeFailed, this, [this](const QString&) { _on_onb_optimize_fail(); });
}

bool Hauptbruecke::_onb_opt_zuruecksetzen() {
  OnbOptimierung neu;
  neu.label = tr(QStringLiteral("onb.opt.start"));
  neu.ohne_messung = onb_opt_.ohne_messung;
  const bool gleich = neu.phase == onb_opt_.phase && neu.pct == onb_opt_.pct && neu.label == onb_opt_.label &&
                      neu.result == onb_opt_.result && neu.speed == onb_opt_.speed && neu.start == onb_opt_.start &&
                      neu.warn == onb_opt_.warn && neu.angebot == onb_opt_.angebot;
  onb_opt_ = std::move(neu);
  return !gleich;
}

void Hauptbruecke::enterOptimizeStep() {
  // A running or finished step keeps what it shows.
  if (onb_opt_.phase == QLatin1String("running") || onb_opt_.phase == QLatin1String("done")) return;
  _onb_opt_zuruecksetzen();
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::startOnbOptimize() {
  if (onb_opt_.phase != QLatin1String("ready")) return;
  set_engine_ready(false);
  onb_opt_.phase = QStringLiteral("running");
  onb_opt_.pct = 0;
  onb_opt_.label = tr(QStringLiteral("onb.opt.start"));
  Q_EMIT onboardingChanged();
  // A run the settings started goes on; the step follows its reports.
  reoptimize();
  _spaeter(ONB_OPTIMIZE_HINWEIS_MS, [this] { _onb_optimize_timeout(); });
}

void Hauptbruecke::_on_onb_optimize_progress(const QString& phase, int pct) {
  if (!onboarding_visible_ || onb_opt_.phase != QLatin1String("running")) return;
  onb_opt_.pct = std::clamp(pct, 0, 100);
  const QString key = QStringLiteral("onb.opt.") + (phase.isEmpty() ? QStringLiteral("run") : phase);
  onb_opt_.label = hatText(key) ? tr(key) : tr(QStringLiteral("onb.opt.run"));
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::_onb_optimize_timeout() {
  if (!onboarding_visible_ || onb_opt_.phase != QLatin1String("running")) return;
  onb_opt_.label = tr(QStringLiteral("onb.opt.dauert"));
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::_on_onb_optimize_end() {
  // Whatever the step shows, a finished run ends it.
  if (!onboarding_visible_) return;
  onb_opt_.phase = QStringLiteral("done");
  onb_opt_.pct = 100;
  try {
    // This run's patch; without one the stored values, never an older run's
    // patch of this program run.
    Json patch = letzter_patch_.is_object() && !letzter_patch_.empty() ? letzter_patch_ : Json();
    if (patch.is_null()) {
      patch = Json{{"backend", _cfg("backend", "faster-whisper")},
                   {"model_size", _cfg("model_size", "large-v3-turbo")}};
      for (const char* key : optimizer::MESSWERT_KEYS) {
        const Json wert = _cfg(key);
        if (!wert.is_null()) patch[key] = wert;
      }
      if (const Json wert = _cfg("accuracy_reduced"); !wert.is_null()) patch["accuracy_reduced"] = wert;
    }
    const optimizer::Karte karte = optimizer::anzeige(patch);
    onb_opt_.result = QString::fromStdString(karte.text);
    onb_opt_.speed = QString::fromStdString(karte.tempo);
    onb_opt_.start = QString::fromStdString(karte.start);
    onb_opt_.angebot = karte.angebot;
    onb_opt_.warn = karte.hinweis.empty() ? perf_hint_ : QString::fromStdString(karte.hinweis);
  } catch (...) {
    // The step still ends; the texts stay as they were.
  }
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::_on_onb_optimize_fail() {
  if (!onboarding_visible_) return;
  // The engine from before the run stays in use.
  set_engine_ready(true);
  letzter_patch_ = ohne_messung_patch();
  _on_onb_optimize_end();
  Q_EMIT onboardingChanged();
}

void Hauptbruecke::onboardingOhneMessung() {
  if (!onboarding_visible_ || onb_opt_.phase != QLatin1String("running")) return;
  onb_opt_.ohne_messung = true;
  Q_EMIT engineZustandErfragen();
  letzter_patch_ = ohne_messung_patch();
  _on_onb_optimize_end();
  Q_EMIT onboardingChanged();
}

}  // namespace quorvel::fenster
