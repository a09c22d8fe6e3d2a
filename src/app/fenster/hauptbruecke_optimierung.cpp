#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include <exception>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/tuning_regeln.h"
#include "core/qt/tokens.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/json_wert.h"
#include "models/optimizer.h"
#include "models/optimizer/jetzt.h"

namespace quorvel::fenster {
namespace {

using Json = nlohmann::ordered_json;

// The tuning keys a measurement sets beside its measured values.
constexpr std::array<const char*, 8> PATCH_KEYS = {"backend",      "cpu_threads", "live_preview",   "model_size",
                                                   "compute_type", "tier",        "engine_variant", "accuracy_reduced"};

QString fehlertext() { return QString::fromStdString(verdrahtung::nachbarn::alle().oberflaeche.t("common.error", {})); }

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
    Q_EMIT ich->optimizeDone(ich->perfInfo());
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
      // Every settings page and the controller take the measured set-up
      // now: the engine follows it without a restart. A set-up the user
      // goes through without its own measurement takes it at its end.
      if (!(onb_ohne_messung() && onboarding_visible_)) Q_EMIT settingsSaved(_als_qml(_config_payload()).toMap());
      // A smaller, less accurate model says so, as text only.
      if (json_wert::wahr(letzter_patch_.value("accuracy_reduced", Json(false)))) {
        set_perf_hint(_kleineres_modell_text(letzter_patch_));
      }
      // The performance card as it reads with the new measurement.
      Q_EMIT optimizeDone(perfInfo());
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
  config::Config* cfg = optimierung_.config ? optimierung_.config : config_;
  if (!cfg) return;
  const Json werte = _ohne_engine_wechsel(patch);
  const auto setzen = [&](const std::string& key, const Json& wert) {
    try {
      cfg->set(key, wert);
    } catch (...) {
    }
  };
  std::vector<std::string> keys(PATCH_KEYS.begin(), PATCH_KEYS.end());
  try {
    for (const char* key : optimizer::MESSWERT_KEYS)
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.emplace_back(key);
  } catch (...) {
  }
  for (const auto& key : keys)
    if (werte.contains(key)) setzen(key, werte[key]);
  setzen("gpu_fallback_grund", "");
  try {
    (void)cfg->save();
  } catch (...) {
  }
  Q_EMIT woerterbuchBoostChanged();
}

Json Hauptbruecke::_ohne_engine_wechsel(const Json& patch) {
  config::Config* cfg = optimierung_.config ? optimierung_.config : config_;
  const Json konfiguriert = cfg ? cfg->get("backend", "") : Json("");
  auto [kopie, rueckfall] = tuning::ohne_engine_wechsel(patch, konfiguriert);
  if (rueckfall && cfg) cfg->set("parakeet_backend_vorher", *rueckfall);
  return kopie;
}

QString Hauptbruecke::_tier_rating(const QVariant& tier) {
  return QString::fromStdString(tuning::tier_rating(tier.typeId() == QMetaType::QString ? Json(tier.toString().toStdString()) : Json()));
}

QVariant Hauptbruecke::accentChoices() const {
  QVariantList liste;
  try {
    for (const auto& [id, farbe] : ui::tokens::ACCENT_CHOICES) {
      liste.push_back(QVariantMap{{"id", QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()))},
                                  {"color", QString::fromUtf8(farbe.data(), static_cast<qsizetype>(farbe.size()))}});
    }
  } catch (...) {
    liste = {QVariantMap{{"id", QStringLiteral("kobalt")}, {"color", QStringLiteral("#1B4DFF")}}};
  }
  return liste;
}

}  // namespace quorvel::fenster
