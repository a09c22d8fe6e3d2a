// The performance card of the settings and overview pages, the measured
// history of the last dictations and the pages' warm-up.
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/controller/controller.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/json_wert.h"
#include "models/optimizer.h"
#include "models/perf_tracker.h"
#include "ui/shell/vorwaermen.h"

namespace quorvel::fenster {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* MODELL_VORGABE = "large-v3-turbo";

// A text value as the page shows it: a text as it is, any other true value
// in its text form, else "".
std::string als_text(const Json& wert) {
  try {
    return wert.is_string() ? wert.get<std::string>() : json_wert::text_oder_leer(wert);
  } catch (...) {
    return {};
  }
}

// A number of seconds; missing, empty or unreadable gives `vorgabe`.
double als_zahl(const Json& wert, double vorgabe) {
  try {
    if (!json_wert::wahr(wert)) return vorgabe;
    return json_wert::als_zahl(wert).value_or(vorgabe);
  } catch (...) {
    return vorgabe;
  }
}

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Json Hauptbruecke::_anzeige_patch() const {
  // A measurement of this process wins even when it wrote nothing: the
  // settings may still hold another machine's or an older run's values.
  if (letzter_patch_.is_object() && !letzter_patch_.empty()) return letzter_patch_;
  Json patch = Json::object();
  patch["backend"] = _cfg("backend", "faster-whisper");
  const Json modell = _cfg("model_size", MODELL_VORGABE);
  patch["model_size"] = json_wert::wahr(modell) ? modell : Json(MODELL_VORGABE);
  patch["t_fenster_s"] = _cfg("t_fenster_s", 0.0);
  patch["t_laden_s"] = _cfg("t_laden_s", 0.0);
  patch["perf_klasse"] = _cfg("perf_klasse", "");
  patch["bench_status"] = _cfg("bench_status", "");
  patch["accuracy_reduced"] = _cfg("accuracy_reduced", false);
  return patch;
}

std::string Hauptbruecke::_verlauf_text() const {
  try {
    controller::Controller* controller = controller::Controller::laufend();
    if (!controller) return {};
    const auto perf = controller->perf();
    if (!perf) return {};
    const Json snap = perf->snapshot();
    if (!snap.is_object()) return {};
    const double n_wert = als_zahl(snap.value("n_samples", Json()), 0.0);
    const long long n = static_cast<long long>(n_wert);
    const double median = als_zahl(snap.value("t_fenster_median", Json()), 0.0);
    // Until enough real dictations are booked, the page keeps the set-up's
    // estimate.
    if (n < _VERLAUF_AB || !(median > 0.0)) return {};
    const double p90 = als_zahl(snap.value("t_fenster_p90", Json()), median);
    return verdrahtung::nachbarn::alle().oberflaeche.t(
        "perf.verlauf", {{"n", std::to_string(std::min<long long>(n, _VERLAUF_AB))},
                         {"median", optimizer::zeit_text(Json(median))},
                         {"p90", optimizer::zeit_text(Json(p90))}});
  } catch (...) {
    return {};
  }
}

QVariantMap Hauptbruecke::perfInfo() const {
  QVariantMap info;
  try {
    const Json patch = _anzeige_patch();
    optimizer::Karte karte;
    try {
      karte = optimizer::anzeige(patch);
    } catch (...) {
      karte = {};
    }
    std::string zeile;
    for (const std::string* teil : std::array{&karte.text, &karte.tempo, &karte.hinweis}) {
      if (teil->empty()) continue;
      if (!zeile.empty()) zeile += ' ';
      zeile += *teil;
    }
    const std::string tier = als_text(_cfg("tier", ""));
    const Json modell = _cfg("model_size", MODELL_VORGABE);
    info = {{"text", q(zeile)},
            {"tempo", q(karte.tempo)},
            {"hinweis", q(karte.hinweis)},
            {"angebot", karte.angebot},
            {"start", q(karte.start)},
            {"verlauf", q(_verlauf_text())},
            {"tier", q(tier)},
            {"rating", _tier_rating(q(tier))},
            {"model", q(json_wert::wahr(modell) ? als_text(modell) : std::string(MODELL_VORGABE))},
            {"engine_variant", q(als_text(_cfg("engine_variant", "")))},
            {"t_fenster_s", als_zahl(patch.value("t_fenster_s", Json()), 0.0)},
            {"perf_klasse", q(als_text(patch.value("perf_klasse", Json())))},
            {"bench_status", q(als_text(patch.value("bench_status", Json())))}};
  } catch (...) {
    // Never reached in practice; the page still gets its keys.
    for (const char* key : {"text", "tempo", "hinweis", "start", "verlauf", "tier", "rating", "model",
                            "engine_variant", "perf_klasse", "bench_status"})
      if (!info.contains(key)) info.insert(key, QString());
    if (!info.contains("angebot")) info.insert("angebot", false);
    if (!info.contains("t_fenster_s")) info.insert("t_fenster_s", 0.0);
  }
  return info;
}

void Hauptbruecke::vorwaermen() {
  try {
    auto [module, pruefen] = ui_qml::vorwaermen::fuer_backend(als_text(_cfg("backend", "")));
    (void)ui_qml::vorwaermen::starten(std::move(module), std::move(pruefen));
  } catch (...) {
    // A warm-up that cannot start leaves the pages to load on first opening.
  }
}

}  // namespace quorvel::fenster
