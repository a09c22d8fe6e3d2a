#include "notes/verbrauch/verlauf.h"

#include "core/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t MINUTE_S = 60;
constexpr std::int64_t MINUTEN_HALTEN_S = 172800;
constexpr std::int64_t STUNDE_S = 3600;
constexpr std::int64_t STUNDEN_HALTEN_S = 31536000;

void einordnen(std::map<std::int64_t, Eimer>& eimer, const Probe& p, std::int64_t breite, std::int64_t halten) {
  const auto k = static_cast<std::int64_t>(std::floor(p.unix / static_cast<double>(breite))) * breite;
  auto it = eimer.find(k);
  if (it == eimer.end()) {
    it = eimer.emplace(k, Eimer{}).first;
    // Trimmed only when a bucket opens, measured back from this sample, so a
    // clock that jumped back never throws away what lies after it.
    const double grenze = p.unix - static_cast<double>(halten);
    for (auto alt = eimer.begin(); alt != eimer.end() && static_cast<double>(alt->first) < grenze;) {
      alt = eimer.erase(alt);
    }
  }
  Eimer& e = it->second;
  e.n += 1;
  for (int g : GROESSEN) {
    const auto v = p.gesamt.wert(g);
    if (!v) continue;
    e.s[g] += *v;
    e.m[g] = e.m[g] ? std::max(*e.m[g], *v) : *v;
    if (p.diktat) e.dsum[g] += *v;
  }
  if (p.diktat) e.dn += 1;
}

// To three decimals as the decimal expansion of the double says, ties even.
double drei_stellen(double x) {
  char puffer[400];
  const auto ende = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 3).ptr;
  double r = x;
  std::from_chars(puffer, ende, r);
  return r;
}

Json fuenf(const std::array<double, 5>& werte, bool runden) {
  Json a = Json::array();
  for (double v : werte) a.push_back(runden ? drei_stellen(v) : v);
  return a;
}

Json eimer_liste(const std::map<std::int64_t, Eimer>& eimer) {
  Json liste = Json::array();
  for (const auto& [k, e] : eimer) {
    Json spitzen = Json::array();
    for (const auto& m : e.m) spitzen.push_back(m ? Json(*m) : Json());
    liste.push_back(Json::array({k, e.n, fuenf(e.s, true), std::move(spitzen), e.dn, fuenf(e.dsum, true)}));
  }
  return liste;
}

std::string_view ohne_rand(std::string_view t) {
  const auto weiss = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && weiss(t.front())) t.remove_prefix(1);
  while (!t.empty() && weiss(t.back())) t.remove_suffix(1);
  return t;
}

// Values that would turn every later average into infinity or NaN are no
// values: such an entry is skipped like any other malformed one.
std::optional<double> als_zahl(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  std::string_view t = ohne_rand(v.get_ref<const std::string&>());
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double d = 0.0;
  const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (t.empty() || fehler != std::errc() || ende != t.data() + t.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<std::int64_t> als_ganz(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (!v.is_string()) return std::nullopt;
  std::string_view t = ohne_rand(v.get_ref<const std::string&>());
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t i = 0;
  const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), i);
  if (t.empty() || fehler != std::errc() || ende != t.data() + t.size()) return std::nullopt;
  return i;
}

bool fuenf_lesen(const Json& v, std::array<double, 5>& ziel) {
  if (!v.is_array() || v.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    const auto d = als_zahl(v[i]);
    if (!d) return false;
    ziel[i] = *d;
  }
  return true;
}

bool spitzen_lesen(const Json& v, std::array<std::optional<double>, 5>& ziel) {
  if (!v.is_array() || v.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (v[i].is_null()) continue;
    ziel[i] = als_zahl(v[i]);
    if (!ziel[i]) return false;
  }
  return true;
}

std::optional<std::pair<std::int64_t, Eimer>> eintrag_lesen(const Json& v) {
  if (!v.is_array() || v.size() != 6) return std::nullopt;
  const auto k = als_ganz(v[0]);
  const auto n = als_ganz(v[1]);
  const auto dn = als_ganz(v[4]);
  Eimer e;
  if (!k || !n || *n < 0 || !dn || !fuenf_lesen(v[2], e.s) || !spitzen_lesen(v[3], e.m) || !fuenf_lesen(v[5], e.dsum)) {
    return std::nullopt;
  }
  e.n = *n;
  e.dn = *dn;
  return std::pair{*k, e};
}

bool leer_wie_nichts(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_boolean()) return !v.get<bool>();
  if (v.is_number()) return v.get<double>() == 0.0;
  if (v.is_string() || v.is_array() || v.is_object()) return v.empty();
  return false;
}

void mitglied_laden(const Json& wurzel, const char* name, std::map<std::int64_t, Eimer>& ziel) {
  const auto it = wurzel.find(name);
  if (it == wurzel.end() || leer_wie_nichts(*it)) return;
  // An object's member names and a text's characters are never entries.
  if (it->is_object() || it->is_string()) return;
  if (!it->is_array()) throw LadeFehler(LadeFehler::Art::FalscherTyp, std::string(name) + " ist keine Liste");
  for (const auto& eintrag : *it) {
    if (auto gelesen = eintrag_lesen(eintrag)) ziel[gelesen->first] = gelesen->second;
  }
}

bool version_eins(const Json& wurzel) {
  const auto it = wurzel.find("version");
  if (it == wurzel.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() == 1.0;
}

}  // namespace

void Verlauf::probe(const Probe& p) {
  eintraege_.push_back(p);
  if (eintraege_.size() > RING) eintraege_.pop_front();
  einordnen(minuten_, p, MINUTE_S, MINUTEN_HALTEN_S);
  einordnen(stunden_, p, STUNDE_S, STUNDEN_HALTEN_S);
}

std::string Verlauf::als_json() const {
  Json wurzel = Json::object();
  wurzel["version"] = 1;
  wurzel["minuten"] = eimer_liste(minuten_);
  wurzel["stunden"] = eimer_liste(stunden_);
  return json_text::dump(wurzel, {.item_separator = ",", .key_separator = ":"});
}

void Verlauf::laden(std::string_view text) {
  Json wurzel;
  try {
    wurzel = json_text::parse(text, {.reject_bom = true, .allow_nonfinite = true});
  } catch (const json_text::ParseError& e) {
    throw LadeFehler(LadeFehler::Art::KeinJson, e.what());
  }
  if (!wurzel.is_object() || !version_eins(wurzel)) {
    throw LadeFehler(LadeFehler::Art::AndereVersion, "andere Version");
  }
  mitglied_laden(wurzel, "minuten", minuten_);
  mitglied_laden(wurzel, "stunden", stunden_);
}

Reihe Verlauf::reihe(int g, int z) const {
  const auto jetzt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return reihe(g, z, jetzt);
}

}  // namespace quorvel::sprachnotizen::verbrauch
