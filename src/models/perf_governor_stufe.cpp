#include <algorithm>
#include <cmath>
#include <optional>

#include "core/json_wert.h"
#include "models/models_catalog.h"
#include "models/optimizer.h"
#include "models/perf_governor.h"

namespace quorvel::perf_governor {
namespace {

double zahl(const Json& snap, const char* key) {
  const Json wert = snap.is_object() ? snap.value(key, Json(0.0)) : Json(0.0);
  return wert.is_number() ? wert.get<double>() : 0.0;
}

long long ganz(const Json& snap, const char* key) {
  const double wert = zahl(snap, key);
  return std::isfinite(wert) ? static_cast<long long>(std::trunc(wert)) : 0;
}

// Age of a stamp; none for one so far in the future that the clock cannot
// be trusted.
std::optional<double> alter(double ts, double now) {
  const double a = now - ts;
  if (!std::isfinite(a) || a < -UHR_TOLERANZ_S) return std::nullopt;
  return std::max(0.0, a);
}

// Only the lever: handing back the whole tuning state would write an
// automatic thread count, an empty model size and the live-following switch
// as fixed values.
Json hebel(bool vorschau) { return Json{{"live_preview", vorschau}}; }

}  // namespace

int messungen_aus(const Json& snap) {
  if (!snap.is_object()) return 0;
  if (auto n = json_wert::als_ganzzahl(snap.value("n_verlauf", Json()))) return static_cast<int>(*n);
  if (const Json v = snap.value("verlauf", Json()); v.is_array()) return static_cast<int>(v.size());
  return static_cast<int>(json_wert::als_ganzzahl(snap.value("n_samples", Json(0))).value_or(0));
}

double t_fenster_aus(const Json& snap, int mindest, bool bruecke) {
  const double median = zahl(snap, "t_fenster_median");
  if (median > 0.0 && messungen_aus(snap) >= mindest) return median;
  if (!bruecke) return 0.0;
  // The old real-time factor times the window is an upper bound of the same
  // quantity; the plain factor only while there is no median at all, since
  // it is the median over 30 and would bring back what `mindest` excluded.
  double alt = zahl(snap, "rtf_altstand");
  if (alt <= 0.0 && median <= 0.0) alt = zahl(snap, "rtf");
  const long long n = snap.is_object() ? json_wert::als_ganzzahl(snap.value("n_samples", Json(0))).value_or(0) : 0;
  if (alt > 0.0 && n >= mindest) return alt * optimizer::FENSTER_S;
  return 0.0;
}

bool kreuzprobe(double betrieb, double setup, double faktor) {
  if (!(betrieb > 0.0) || !(setup > 0.0)) return false;
  return std::max(betrieb, setup) > faktor * std::min(betrieb, setup);
}

Json current_patch(const config::Quelle& cfg, const std::string& geraet) {
  // Every entry is read on its own: one unreadable value falls back to its
  // default and leaves the others as stored.
  const auto lesen = [&cfg](const char* key, const Json& vorgabe) {
    try {
      return cfg.get(key, vorgabe);
    } catch (...) {
      return vorgabe;
    }
  };
  const auto wahr_oder = [](const Json& wert, const std::string& sonst) {
    return json_wert::wahr(wert) ? wert : Json(sonst);
  };
  Json patch = Json::object();
  patch["tier"] = wahr_oder(lesen("tier", ""), "");
  patch["backend"] = lesen("backend", "whispercpp");
  // An empty model means the default one.
  patch["model_size"] = wahr_oder(lesen("model_size", ""), "large-v3-turbo");
  patch["compute_type"] = lesen("compute_type", "int8");
  const long long threads = _ganz(lesen("cpu_threads", 0), 0);
  patch["cpu_threads"] = threads != 0 ? threads : static_cast<long long>(optimizer::thread_count());
  patch["live_preview"] = _ja_nein(lesen("live_preview", true), true);
  const long long beam = _ganz(lesen("beam_size", 0), 0);
  patch["beam_size"] = beam != 0 ? beam : 5;
  patch["mitlaufen"] = _ja_nein(lesen("mitlaufen", MITLAUF_STANDARD), MITLAUF_STANDARD);
  patch["mitlaufen_gedrosselt"] = _ja_nein(lesen("mitlaufen_gedrosselt", false), false);
  patch["mitlauf_gedrosselt_grund"] = _grund(lesen("mitlauf_gedrosselt_grund", ""));
  patch["mitlauf_stoerungen"] = std::max<long long>(0, _ganz(lesen("mitlauf_stoerungen", 0), 0));
  patch["mitlauf_stoerung_ts"] = _zahl(lesen("mitlauf_stoerung_ts", 0.0), 0.0);
  const Json name = lesen("mitlauf_stoerung_geraet", "");
  patch["mitlauf_stoerung_geraet"] = json_wert::wahr(name) ? json_wert::als_text(name) : std::string();
  patch["mitlauf_geraet_jetzt"] = geraet;
  return patch;
}

bool brimo_vorschlag(const Json& patch, const std::string& language, int slow_streak) {
  if (!patch.is_object() || patch.value("backend", Json("")) != "faster-whisper") return false;
  const std::string groesse = json_wert::text_oder_leer(patch.value("model_size", Json("")));
  if (!groesse.empty() && groesse != "large-v3-turbo") return false;
  return slow_streak >= BRIMO_VORSCHLAG_STREAK && models_catalog::parakeet_moeglich(language);
}

Decision decide(const Json& patch, const Json& snap, double last_change_ts, double now) {
  if (const auto a = alter(last_change_ts, now); a && *a < COOLDOWN_S) return {"none", nullptr, "cooldown"};
  const long long langsam = ganz(snap, "slow_streak");
  const long long zuegig = ganz(snap, "fast_streak");
  const double t = t_fenster_aus(snap, MIN_MESSUNGEN);
  if (!(t > 0.0)) return {"none", nullptr, "keine Messung"};
  const bool vorschau = patch.is_object() && json_wert::wahr(patch.value("live_preview", Json(false)));
  if (langsam >= SLOW_STREAK && t > T_ZAEH) {
    if (vorschau) return {"down", hebel(false), "perf.reason.down_preview"};
    const bool gpu = patch.is_object() && patch.value("backend", Json("")) == "whispercpp";
    return {"none", nullptr, gpu ? "gpu bleibt" : "genauigkeit geschuetzt"};
  }
  if (zuegig >= FAST_STREAK) {
    const double p90 = zahl(snap, "t_fenster_p90") > 0.0 ? zahl(snap, "t_fenster_p90") : t;
    if (!vorschau && std::max(t, 0.5 * p90) <= optimizer::PREVIEW_MAX_S) {
      return {"up", hebel(true), "perf.reason.live"};
    }
    return {"none", nullptr, "schon auf höchster Stufe"};
  }
  return {"none", nullptr, "stabil"};
}

}  // namespace quorvel::perf_governor
