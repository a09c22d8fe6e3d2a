#include "audio/ton_regeln.h"

#include <algorithm>
#include <cmath>

#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::ton_regeln {
namespace {

using Json = nlohmann::ordered_json;

template <std::size_t N>
bool enthaelt(const std::array<std::string_view, N>& menge, std::string_view wert) {
  return std::find(menge.begin(), menge.end(), wert) != menge.end();
}

std::string klein_getrimmt(std::string_view wert) {
  const std::u32string breit = text::from_utf8(wert);
  return text::to_utf8(text::lower(text::strip(breit)));
}


// Whole numbers as Python's int() takes them from plain values: a fraction
// cut toward zero; what it cannot take raises.
long long ganz(const Json& wert, const char* was) {
  if (auto g = json_wert::als_ganzzahl(wert)) return *g;
  throw Json::type_error::create(302, std::string(was) + " is no whole number", &wert);
}

Json feld(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? Json() : *it;
}

bool wahr_feld(const Json& map, const char* key) {
  const Json wert = feld(map, key);
  return wert.is_boolean() ? wert.get<bool>() : json_wert::wahr(wert);
}

double alt_feld(const Json& map) {
  const Json wert = feld(map, "alt");
  if (wert.is_null()) return 1.0;
  if (!wert.is_number()) throw Json::type_error::create(302, "alt is no number", &wert);
  return wert.get<double>();
}

}  // namespace

std::string modus_gueltig(std::string_view wert) {
  const std::string m = klein_getrimmt(wert);
  return enthaelt(MODI, m) ? m : std::string(MODUS_AUS);
}

std::string modus_gueltig(const nlohmann::ordered_json& wert) {
  // No text form of a number, a truth value or a list is a mode name.
  return wert.is_string() ? modus_gueltig(std::string_view(wert.get_ref<const std::string&>())) : std::string(MODUS_AUS);
}

bool greift_ein(std::string_view modus) { return modus_gueltig(modus) != MODUS_AUS; }

bool braucht_medien(std::string_view modus, bool) { return enthaelt(MODI_MIT_MEDIEN, modus_gueltig(modus)); }

bool braucht_journal(std::string_view modus, bool rest_leiser) {
  const std::string m = modus_gueltig(modus);
  return enthaelt(MODI_MIT_JOURNAL, m) || (m == MODUS_PAUSE && rest_leiser);
}

std::string _stamm(std::string_view pfad) {
  std::string s(pfad);
  std::replace(s.begin(), s.end(), '/', '\\');
  const auto schnitt = s.rfind('\\');
  if (schnitt != std::string::npos) s.erase(0, schnitt + 1);
  return klein_getrimmt(s);
}

std::string _ohne_endung(std::string_view name) {
  std::string s = _stamm(name);
  if (s.size() >= 4 && s.compare(s.size() - 4, 4, ".exe") == 0) s.resize(s.size() - 4);
  return s;
}

bool passt_zu_medienquelle(std::string_view quelle, std::string_view exe) {
  const std::string q = _ohne_endung(quelle);
  const std::string e = _ohne_endung(exe);
  return !q.empty() && !e.empty() && q == e;
}

bool sitzung_anfassen(const SitzungsDaten& sitzung, std::string_view modus, const std::vector<std::string>& ausnahmen,
                      const std::vector<long long>& eigene_pids, const std::vector<std::string>& medienquellen,
                      bool rest_leiser) {
  const std::string m = modus_gueltig(modus);
  if (m == MODUS_AUS || m == MODUS_GERAET) return false;
  if (m == MODUS_PAUSE && !rest_leiser) return false;
  const std::string exe = _stamm(sitzung.exe);
  if (exe.empty() || enthaelt(NIE_ANFASSEN, exe)) return false;
  if (std::any_of(ausnahmen.begin(), ausnahmen.end(), [&](const std::string& a) { return _stamm(a) == exe; })) {
    return false;
  }
  if (std::find(eigene_pids.begin(), eigene_pids.end(), sitzung.pid) != eigene_pids.end()) return false;
  if (sitzung.zustand != ZUSTAND_AKTIV) return false;
  if (m == MODUS_STUMM) return true;
  const bool medien = std::any_of(medienquellen.begin(), medienquellen.end(),
                                  [&](const std::string& q) { return passt_zu_medienquelle(q, sitzung.exe); });
  if (m == MODUS_LEISER) return medien;
  return !medien;
}

bool medien_pausieren(const MedienDaten& medien) { return medien.status_nr == 4 && medien.pause; }

double ziel_lautstaerke(std::optional<double> alt, double prozent) {
  if (!alt) return 0.0;
  const double p = std::max(0.0, std::min(100.0, std::trunc(prozent))) / 100.0;
  const double wert = *alt * p;
  // Written so that a NaN level ends up as 1.0, as the ordered clamps do.
  const double oben = wert < 1.0 ? wert : 1.0;
  return oben > 0.0 ? oben : 0.0;
}

std::vector<double> rampe(std::optional<double> von, std::optional<double> nach, long long dauer_ms,
                          long long takt_ms) {
  if (!von || !nach) return {};
  const long long n = std::max(0LL, dauer_ms) / std::max(1LL, takt_ms);
  if (n <= 1) return {*nach};
  std::vector<double> werte;
  werte.reserve(static_cast<std::size_t>(n));
  for (long long i = 1; i < n; ++i) {
    const double anteil = static_cast<double>(i) / static_cast<double>(n);
    werte.push_back(*von + (*nach - *von) * anteil);
  }
  werte.push_back(*nach);
  return werte;
}

std::optional<EndpunktZeile> waehle_ohren_endpunkt(const std::vector<EndpunktZeile>& endpunkte,
                                                   std::string_view standard_id) {
  for (const EndpunktZeile& e : endpunkte) {
    if (std::any_of(e.exes.begin(), e.exes.end(), [](const std::string& x) { return enthaelt(MISCHER, _stamm(x)); })) {
      return e;
    }
  }
  if (standard_id.empty()) return std::nullopt;
  for (const EndpunktZeile& e : endpunkte) {
    if (e.id == standard_id) return e;
  }
  return std::nullopt;
}

bool ist_virtuell(std::string_view enumerator) { return klein_getrimmt(enumerator) == ENUMERATOR_VIRTUELL; }

std::pair<long long, bool> Wache::absenken() {
  std::lock_guard l(mutex_);
  const long long neu = gen_.load() + 1;
  gen_.store(neu);
  const bool merken = !abgesenkt_;
  abgesenkt_ = true;
  return {neu, merken};
}

bool Wache::darf_zurueck(long long g) const {
  std::lock_guard l(mutex_);
  return abgesenkt_ && g == gen_.load();
}

bool Wache::zurueck(long long g) {
  std::lock_guard l(mutex_);
  if (!abgesenkt_ || g != gen_.load()) return false;
  abgesenkt_ = false;
  return true;
}

nlohmann::ordered_json baue_journal(const nlohmann::ordered_json& pid, const nlohmann::ordered_json& startzeit,
                                    std::string_view modus, const nlohmann::ordered_json& sitzungen,
                                    const nlohmann::ordered_json& geraet, double zeit) {
  Json j = Json::object();
  j["fassung"] = JOURNAL_FASSUNG;
  j["pid"] = ganz(pid, "pid");
  j["startzeit"] = json_wert::wahr(startzeit) ? ganz(startzeit, "startzeit") : 0LL;
  j["zeit"] = zeit;
  j["modus"] = modus_gueltig(modus);
  Json liste = Json::array();
  for (const Json& s : sitzungen.is_array() ? sitzungen : Json::array()) {
    const Json p = feld(s, "pid");
    liste.push_back(Json{{"pid", json_wert::wahr(p) ? ganz(p, "pid") : 0LL},
                         {"exe", json_wert::text_oder_leer(feld(s, "exe"))},
                         {"alt", alt_feld(s)},
                         {"mute", wahr_feld(s, "mute")}});
  }
  j["sitzungen"] = std::move(liste);
  if (json_wert::wahr(geraet)) {
    j["geraet"] = Json{{"id", json_wert::text_oder_leer(feld(geraet, "id"))},
                       {"alt", alt_feld(geraet)},
                       {"mute", wahr_feld(geraet, "mute")}};
  } else {
    j["geraet"] = nullptr;
  }
  return j;
}

bool journal_brauchbar(const nlohmann::ordered_json& daten) {
  if (!daten.is_object()) return false;
  const Json fassung = feld(daten, "fassung");
  if (!fassung.is_number() || fassung.is_boolean() || fassung.get<double>() != JOURNAL_FASSUNG) return false;
  const Json pid = feld(daten, "pid");
  if (!pid.is_number_integer() || pid.get<long long>() <= 0) return false;
  const Json sitzungen = feld(daten, "sitzungen");
  if (!sitzungen.is_array()) return false;
  return !sitzungen.empty() || json_wert::wahr(feld(daten, "geraet"));
}

}  // namespace quorvel::ton_regeln
