#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <array>
#include <exception>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/json_wert.h"
#include "models/optimizer.h"
#include "models/optimizer/jetzt.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// The tuning keys a measurement sets beside its measured values.
constexpr std::array<const char*, 8> PATCH_KEYS = {"backend",      "cpu_threads", "live_preview",   "model_size",
                                                   "compute_type", "tier",        "engine_variant", "accuracy_reduced"};

QString fehlertext() { return QString::fromStdString(nachbarn::alle().oberflaeche.t("common.error", {})); }

}  // namespace

void Hauptbruecke::reoptimize() {
  // One measurement at a time, also after the watchdog gave up waiting: a
  // second one would load a second model beside the first.
  if (optimizing_ || optimierung_misst_ || !optimierung_.messen || !optimierung_.im_hintergrund) return;
  optimizing_ = true;
  optimierung_misst_ = true;
  const int lauf = ++optimier_lauf_;
  Q_EMIT optimizeProgress(QStringLiteral("start"), 0);
  if (!optimierung_.im_hintergrund([this](std::stop_token stopp) { _reoptimize_worker(std::move(stopp)); })) {
    optimizing_ = optimierung_misst_ = false;
    Q_EMIT optimizeFailed(fehlertext());
    return;
  }
  if (!optimierung_.spaeter) return;
  optimierung_.spaeter(OPTIMIZE_WATCHDOG_MS, [ich = QPointer<Hauptbruecke>(this), lauf] {
    // Only this run's waiting display ends here.
    if (!ich || !ich->optimizing_ || ich->optimier_lauf_ != lauf) return;
    ich->optimizing_ = false;
    Q_EMIT ich->optimizeDone(QVariantMap());
  });
}

void Hauptbruecke::_reoptimize_worker(std::stop_token stopp) {
  // Every state change and signal happens on the bridge's thread, in order.
  auto dort = [this](std::function<void()> schritt) {
    QMetaObject::invokeMethod(this, std::move(schritt), Qt::QueuedConnection);
  };
  dort([this] {
    letzter_patch_ = Json::object();
    set_perf_hint({});
  });
  try {
    const Json patch = optimierung_.messen(
        [&dort, this](const std::string& phase, int prozent) {
          dort([this, phase = QString::fromStdString(phase), prozent] { Q_EMIT optimizeProgress(phase, prozent); });
        },
        stopp);
    _persist_patch(patch);
    dort([this, patch] {
      optimizing_ = optimierung_misst_ = false;
      letzter_patch_ = patch.is_object() ? patch : Json::object();
      Q_EMIT optimizeDone(QVariantMap());
    });
  } catch (const optimizer::Angehalten&) {
    // The program is quitting: a cut measurement is neither stored nor shown.
    dort([this] { optimizing_ = optimierung_misst_ = false; });
  } catch (const std::exception&) {
    dort([this] {
      optimizing_ = optimierung_misst_ = false;
      Q_EMIT optimizeFailed(fehlertext());
    });
  }
}

void Hauptbruecke::_persist_patch(const Json& patch) {
  config::Config* cfg = optimierung_.config;
  if (!cfg || !patch.is_object()) return;
  Json werte = patch;
  // A tuning run never switches the engine away from Parakeet.
  if (json_wert::als_text(cfg->get("backend", "")) == "parakeet") werte.erase("backend");
  for (const char* key : PATCH_KEYS)
    if (werte.contains(key)) cfg->set(key, werte[key]);
  for (const char* key : optimizer::MESSWERT_KEYS)
    if (werte.contains(key)) cfg->set(key, werte[key]);
  cfg->set("gpu_fallback_grund", "");
  cfg->save();
}

}  // namespace quorvel::start
