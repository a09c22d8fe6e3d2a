#include <mutex>

#include "core/json_wert.h"
#include "models/models_catalog.h"
#include "models/perf_governor.h"

namespace quorvel::perf_governor {
namespace {

double zahl(const Json& snap, const char* key) {
  const Json wert = snap.is_object() ? snap.value(key, Json(0.0)) : Json(0.0);
  return wert.is_number() ? wert.get<double>() : 0.0;
}

std::mutex& regeln_lock() {
  static std::mutex m;
  return m;
}
Stufenregeln& regeln() {
  static Stufenregeln r;
  return r;
}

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
  Json patch = Json::object();
  const std::pair<const char*, Json> schluessel[] = {
      {"tier", ""},          {"backend", "whispercpp"}, {"model_size", ""},          {"compute_type", "int8"},
      {"cpu_threads", nullptr}, {"live_preview", true},  {"beam_size", 5},           {"mitlaufen", MITLAUF_STANDARD},
      {"mitlaufen_gedrosselt", false}, {"mitlauf_gedrosselt_grund", ""}, {"mitlauf_stoerungen", 0}};
  for (const auto& [key, vorgabe] : schluessel) {
    Json wert = vorgabe;
    try {
      wert = cfg.get(key, vorgabe);
      if (!vorgabe.is_null() && wert.type() != vorgabe.type() && !(wert.is_number() && vorgabe.is_number())) {
        wert = vorgabe;
      }
    } catch (...) {
    }
    patch[key] = wert;
  }
  patch["geraet"] = geraet;
  return patch;
}

bool brimo_vorschlag(const Json& patch, const std::string& language, int slow_streak) {
  if (!patch.is_object() || patch.value("backend", Json("")) != "faster-whisper") return false;
  const std::string groesse = json_wert::text_oder_leer(patch.value("model_size", Json("")));
  if (!groesse.empty() && groesse != "large-v3-turbo") return false;
  return slow_streak >= BRIMO_VORSCHLAG_STREAK && models_catalog::parakeet_moeglich(language);
}

Decision decide(const Json& patch, const Json& snap, double last_change_ts, double now) {
  if (last_change_ts <= now && now - last_change_ts < COOLDOWN_S) return {"none", nullptr, "cooldown"};
  if (!(t_fenster_aus(snap) > 0.0)) return {"none", nullptr, "keine_messung"};
  Stufenregeln r;
  {
    std::lock_guard lock(regeln_lock());
    r = regeln();
  }
  if (!r) return {"none", nullptr, "keine_regeln"};
  return r(patch, snap);
}

void set_stufenregeln(Stufenregeln neu) {
  std::lock_guard lock(regeln_lock());
  regeln() = std::move(neu);
}

}  // namespace quorvel::perf_governor
