#include "models/perf_governor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/json_wert.h"

namespace quorvel::perf_governor {

MitlaufSchwellen mitlauf_schwellen(double t_fenster) {
  if (t_fenster > 0.0) {
    const auto klasse = optimizer::klassifiziere(t_fenster);
    if (klasse == "A" || klasse == "B") {
      return {MITLAUF_SCHNELL_MIN_AUFNAHME_S, MITLAUF_SCHNELL_MIN_CHUNK_S, MITLAUF_SCHNELL_ZIEL_CHUNK_S};
    }
  }
  return {MITLAUF_MIN_AUFNAHME_S, _MITLAUF_MIN_CHUNK_S, _MITLAUF_ZIEL_CHUNK_S};
}

MitlaufUrteil mitlauf_gate(double t_fenster, std::optional<double> aufnahme_s, bool gewuenscht) {
  if (!gewuenscht) return {false, "perf.reason.mitlauf_aus"};
  if (!(t_fenster > 0.0)) return {false, "perf.reason.mitlauf_unvermessen"};
  if (t_fenster > MITLAUF_GRENZE_S) return {false, "perf.reason.mitlauf_zu_langsam"};
  if (aufnahme_s) {
    const double a = std::isfinite(*aufnahme_s) ? *aufnahme_s : -1.0;
    if (a < 0.0 || a < mitlauf_schwellen(t_fenster).min_aufnahme_s) return {false, "perf.reason.mitlauf_zu_kurz"};
  }
  return {true, "perf.reason.mitlauf_an"};
}

std::optional<std::string> aufnahme_gestoert(std::int64_t aussetzer, std::int64_t overflows, double sekunden) {
  if (overflows > MITLAUF_OVERFLOWS_MAX) return "perf.reason.mitlauf_overflow";
  const double s = std::isfinite(sekunden) ? std::max(0.0, sekunden) : 0.0;
  if (s < MITLAUF_MESSFENSTER_S) return std::nullopt;
  const double rate = static_cast<double>(std::max<std::int64_t>(0, aussetzer)) / (s / 60.0);
  if (rate > MITLAUF_AUSSETZER_JE_MIN) return "perf.reason.mitlauf_aussetzer";
  return std::nullopt;
}

double _zahl(const Json& wert, double vorgabe) {
  double x = vorgabe;
  if (wert.is_boolean()) {
    x = wert.get<bool>() ? 1.0 : 0.0;
  } else if (wert.is_number()) {
    x = wert.get<double>();
  } else if (wert.is_string()) {
    std::string_view t = wert.get_ref<const std::string&>();
    const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && leer(t.front())) t.remove_prefix(1);
    while (!t.empty() && leer(t.back())) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double gelesen = 0.0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), gelesen);
    if (!t.empty() && fehler == std::errc() && ende == t.data() + t.size()) x = gelesen;
  }
  return std::isfinite(x) ? x : vorgabe;
}

long long _ganz(const Json& wert, long long vorgabe) {
  const double f = _zahl(wert, static_cast<double>(vorgabe));
  if (!(std::fabs(f) < 9.2e18)) return vorgabe;
  return static_cast<long long>(std::trunc(f));
}

std::optional<double> _alter(const Json& ts, const Json& now) {
  const double a = _zahl(now, 0.0) - _zahl(ts, 0.0);
  if (a < -UHR_TOLERANZ_S) return std::nullopt;
  return std::max(0.0, a);
}

namespace {

std::string getrimmt_klein(std::string t) {
  const auto anfang = t.find_first_not_of(" \t\n\r\f\v");
  if (anfang == std::string::npos) return {};
  t = t.substr(anfang, t.find_last_not_of(" \t\n\r\f\v") - anfang + 1);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

bool _ja_nein(const Json& wert, bool vorgabe) {
  if (wert.is_null()) return vorgabe;
  if (wert.is_boolean()) return wert.get<bool>();
  if (wert.is_number()) return _zahl(wert, 0.0) != 0.0;
  const std::string t = getrimmt_klein(json_wert::als_text(wert));
  static constexpr std::array<std::string_view, 11> NEIN{"",  "null", "n",  "off",    "aus",  "0",
                                                         "no", "false", "falsch", "nein", "none"};
  static constexpr std::array<std::string_view, 8> JA{"y", "true", "an", "wahr", "ja", "1", "on", "yes"};
  if (std::find(NEIN.begin(), NEIN.end(), t) != NEIN.end()) return false;
  if (std::find(JA.begin(), JA.end(), t) != JA.end()) return true;
  return vorgabe;
}

std::string _grund(const Json& wert) {
  const std::string t = getrimmt_klein(json_wert::wahr(wert) ? json_wert::als_text(wert) : std::string());
  return t == MITLAUF_GRUND_TON || t == MITLAUF_GRUND_LANGSAM ? t : std::string();
}

namespace {

std::string text_oder_leer(const Json& wert) { return json_wert::wahr(wert) ? json_wert::als_text(wert) : std::string(); }

Json eintrag(const Json& current, const char* key) {
  return current.is_object() && current.contains(key) ? current[key] : Json();
}

}  // namespace

bool geraet_vergleichbar(const Json& name) {
  std::string n = text_oder_leer(name);
  const auto anfang = n.find_first_not_of(" \t\n\r\f\v");
  if (anfang == std::string::npos) return false;
  n = n.substr(anfang, n.find_last_not_of(" \t\n\r\f\v") - anfang + 1);
  return n.find_first_not_of("0123456789") != std::string::npos;
}

int stoerungen_effektiv(const Json& current, double now) {
  const long long n = std::min<long long>(MITLAUF_STOERUNGEN_DECKEL,
                                          std::max<long long>(0, _ganz(eintrag(current, "mitlauf_stoerungen"), 0)));
  if (n <= 0) return 0;
  const double ts = _zahl(eintrag(current, "mitlauf_stoerung_ts"), 0.0);
  if (ts <= 0.0) return 0;
  const Json damals = text_oder_leer(eintrag(current, "mitlauf_stoerung_geraet"));
  const Json jetzt = text_oder_leer(eintrag(current, "mitlauf_geraet_jetzt"));
  if (geraet_vergleichbar(damals) && geraet_vergleichbar(jetzt) && damals != jetzt) return 0;
  const auto alter = _alter(ts, now);
  if (!alter) return 0;
  const auto verfallen = static_cast<long long>(std::floor(*alter / MITLAUF_HEILUNG_S));
  return static_cast<int>(std::max<long long>(0, n - verfallen));
}

double heilung_rest_s(const Json& current, double now) {
  const int noetig = stoerungen_effektiv(current, now) - MITLAUF_STOERUNGEN_MAX + 1;
  if (noetig <= 0) return 0.0;
  const double ts = _zahl(eintrag(current, "mitlauf_stoerung_ts"), 0.0);
  const auto alter = _alter(ts, now);
  if (ts <= 0.0 || !alter) return 0.0;
  return std::max(0.0, noetig * MITLAUF_HEILUNG_S - std::fmod(*alter, MITLAUF_HEILUNG_S));
}

int heilung_tage(const Json& current, double now) {
  const double rest = heilung_rest_s(current, now);
  return rest > 0.0 ? static_cast<int>(std::ceil(rest / 86400.0)) : 0;
}

Json mitlauf_nutzerwunsch(bool an) {
  Json patch{{"mitlaufen", an}, {"mitlaufen_gedrosselt", false}, {"mitlauf_gedrosselt_grund", ""}};
  if (an) {
    patch["mitlauf_stoerungen"] = 0;
    patch["mitlauf_stoerung_ts"] = 0.0;
    patch["mitlauf_stoerung_geraet"] = "";
  }
  return patch;
}

}  // namespace quorvel::perf_governor
