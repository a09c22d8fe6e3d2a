// Day records and their values: reading stored numbers, the day's sum from
// its device shares, the floor over several versions, folding old days, and
// the calendar helpers every figure uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

#include "core/json_wert.h"
#include "core/local_time.h"
#include "records/stats.h"
#include "records/stats_intern.h"

namespace quorvel::stats {
namespace intern {

using namespace std::chrono;

std::optional<Datum> datum_aus(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int teile[3] = {0, 0, 0};
  const std::size_t von[3] = {0, 5, 8};
  const std::size_t laenge[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t j = von[i]; j < von[i] + laenge[i]; ++j) {
      if (text[j] < '0' || text[j] > '9') return std::nullopt;
      teile[i] = teile[i] * 10 + (text[j] - '0');
    }
  }
  const Datum d{year{teile[0]}, month{static_cast<unsigned>(teile[1])}, day{static_cast<unsigned>(teile[2])}};
  if (!d.ok() || teile[0] < 1) return std::nullopt;
  return d;
}

std::string datum_text(const Datum& d) {
  char puffer[16];
  std::snprintf(puffer, sizeof puffer, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return puffer;
}

Datum plus_tage(const Datum& d, int tage) { return Datum{sys_days{d} + days{tage}}; }

int wochentag(const Datum& d) { return static_cast<int>(weekday{sys_days{d}}.iso_encoding()) - 1; }

namespace {

std::tm lokal(double ts) {
  if (!std::isfinite(ts) || ts > 253402300799.0 || ts < -62135596800.0) {
    throw std::out_of_range("timestamp out of range for local time");
  }
  const auto t = static_cast<std::time_t>(std::floor(ts));
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) throw std::out_of_range("timestamp out of range for local time");
  return tm;
}

}  // namespace

Datum lokales_datum(double ts) {
  const std::tm tm = lokal(ts);
  return Datum{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
               day{static_cast<unsigned>(tm.tm_mday)}};
}

int lokale_stunde(double ts) { return lokal(ts).tm_hour; }

double jetzt() { return duration<double>(local_time::current().time_since_epoch()).count(); }

std::optional<long long> ganz_oder_nichts(const Json& wert) {
  if (wert.is_null()) return 0;
  if (wert.is_string() && wert.get_ref<const std::string&>().empty()) return 0;
  if (wert.is_number_float()) {
    const double x = wert.get<double>();
    if (!std::isfinite(x) || std::fabs(x) > 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(x));
  }
  if (wert.is_boolean() || wert.is_number() || wert.is_string()) return json_wert::als_ganzzahl(wert);
  return std::nullopt;
}

std::optional<double> reell_oder_nichts(const Json& wert) {
  if (wert.is_boolean() || wert.is_number() || wert.is_string() || wert.is_null()) return json_wert::als_zahl(wert);
  return std::nullopt;
}

long long ganz(const Json& wert) {
  const auto z = ganz_oder_nichts(wert);
  if (!z) throw std::invalid_argument("day value is no whole number: " + wert.dump());
  return *z;
}

double reell(const Json& wert) {
  const auto z = reell_oder_nichts(wert);
  if (!z) throw std::invalid_argument("day value is no number: " + wert.dump());
  return *z;
}

long long ganz_feld(const Json& satz, const char* feld) {
  const auto it = satz.find(feld);
  return it == satz.end() ? 0 : ganz(*it);
}

double reell_feld(const Json& satz, const char* feld) {
  const auto it = satz.find(feld);
  return it == satz.end() ? 0.0 : reell(*it);
}

long long minuten_gespart(long long woerter, double sekunden) {
  const double tippen = static_cast<double>(woerter) / 40.0 * 60.0;
  const double minuten = std::floor((tippen - sekunden) / 60.0);
  return minuten > 0 ? static_cast<long long>(minuten) : 0;
}

void anhaengen(Json& karte, const std::string& tag, Json wert) {
  karte.get_ref<Json::object_t&>().emplace_back(tag, std::move(wert));
}

}  // namespace intern

using namespace intern;

std::string _day(double ts) { return datum_text(lokales_datum(ts)); }

std::string heute() { return _day(intern::jetzt()); }

std::optional<double> activity_at_value(const Json& wert) {
  std::optional<double> z;
  if (wert.is_boolean() || wert.is_number()) {
    z = wert.is_boolean() ? (wert.get<bool>() ? 1.0 : 0.0) : wert.get<double>();
  } else if (wert.is_string()) {
    z = json_wert::als_zahl(wert);
  }
  if (!z || !std::isfinite(*z) || *z <= 0.0) return std::nullopt;
  return z;
}

Werte _angehoben(const Werte& werte, const Werte& boden) {
  return {std::max(werte.w, boden.w), std::max(werte.d, boden.d), std::max(werte.s, boden.s)};
}

Werte tagesboden(const std::vector<const Json*>& versionen) {
  Werte boden;
  for (const Json* v : versionen) {
    if (!v || !v->is_object()) continue;
    if (const auto it = v->find("w"); it != v->end()) {
      if (const auto z = ganz_oder_nichts(*it)) boden.w = std::max(boden.w, *z);
    }
    if (const auto it = v->find("d"); it != v->end()) {
      if (const auto z = ganz_oder_nichts(*it)) boden.d = std::max(boden.d, *z);
    }
    if (const auto it = v->find("s"); it != v->end()) {
      if (const auto z = reell_oder_nichts(*it)) boden.s = std::max(boden.s, *z);
    }
  }
  return boden;
}

std::vector<std::string> _geraeteliste(const Json& bucket) {
  std::vector<std::string> liste;
  if (!bucket.is_object()) return liste;
  const auto it = bucket.find("k");
  if (it == bucket.end() || !it->is_array()) return liste;
  for (const Json& e : *it) {
    if (!e.is_string()) continue;
    const auto& t = e.get_ref<const std::string&>();
    if (!t.empty() && t != UNBEKANNT) liste.push_back(t);
  }
  return liste;
}

Werte tagessumme(const Json& bucket) {
  if (!bucket.is_object()) throw std::invalid_argument("day record is no map");
  const auto g = bucket.find("g");
  if (g == bucket.end() || !g->is_object() || g->empty()) {
    return {ganz_feld(bucket, "w"), ganz_feld(bucket, "d"), reell_feld(bucket, "s")};
  }
  const auto liste = _geraeteliste(bucket);
  const std::set<std::string> gefaltet(liste.begin(), liste.end());
  Werte summe, neu;
  for (const auto& [id, anteil] : g->items()) {
    if (id == UNBEKANNT || !anteil.is_object()) continue;
    Werte& ziel = gefaltet.empty() || gefaltet.count(id) ? summe : neu;
    ziel.w += ganz_feld(anteil, "w");
    ziel.d += ganz_feld(anteil, "d");
    ziel.s += reell_feld(anteil, "s");
  }
  if (const auto u = g->find(std::string(UNBEKANNT)); u != g->end() && u->is_object()) {
    summe = _angehoben(summe, {ganz_feld(*u, "w"), ganz_feld(*u, "d"), reell_feld(*u, "s")});
  }
  summe.w += neu.w;
  summe.d += neu.d;
  summe.s += neu.s;
  return _angehoben(summe, tagesboden({&bucket}));
}

bool tag_summierbar(const Json& satz) {
  try {
    (void)tagessumme(satz);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

bool tag_lesbar(const Json& satz) {
  if (!tag_summierbar(satz)) return false;
  return ganz_oder_nichts(satz.value("w", Json())) && ganz_oder_nichts(satz.value("d", Json())) &&
         reell_oder_nichts(satz.value("s", Json()));
}

Json nur_lesbare_tage(const Json& tage, std::string_view wo, bool (*pruefung)(const Json&)) {
  Json lesbar = Json::object();
  if (!tage.is_object()) return lesbar;
  std::size_t verworfen = 0;
  for (const auto& [tag, satz] : tage.items()) {
    if (pruefung(satz)) {
      intern::anhaengen(lesbar, tag, satz);
    } else {
      ++verworfen;
    }
  }
  intern::verworfene_melden(verworfen, wo);
  return lesbar;
}

void intern::verworfene_melden(std::size_t verworfen, std::string_view wo) {
  if (verworfen > 0) {
    std::fprintf(stderr, "[stats] %zu unlesbare Tageseintraege verworfen (%.*s)\n", verworfen,
                 static_cast<int>(wo.size()), wo.data());
  }
}

Json verdichte(const Json& tage, std::optional<double> jetzt_ts) {
  const double t = jetzt_ts.value_or(intern::jetzt()) - VERDICHTUNG_NACH_TAGEN * 86400.0;
  const std::string grenze = _day(t);
  Json ergebnis = Json::object();
  if (!tage.is_object()) return ergebnis;
  for (const auto& [tag, satz] : tage.items()) {
    if (!satz.is_object()) continue;
    const auto g = satz.find("g");
    if (tag >= grenze || g == satz.end() || !g->is_object()) {
      ergebnis[tag] = satz;
      continue;
    }
    const Werte summe = tagessumme(satz);
    Json neu = satz;
    neu["w"] = summe.w;
    neu["d"] = summe.d;
    neu["s"] = summe.s;
    std::set<std::string> geraete;
    for (const auto& id : _geraeteliste(satz)) geraete.insert(id);
    for (const auto& [id, _] : g->items()) {
      if (id != UNBEKANNT) geraete.insert(id);
    }
    neu["g"] = Json::object({{std::string(UNBEKANNT), summe.als_json()}});
    if (!geraete.empty()) neu["k"] = Json(std::vector<std::string>(geraete.begin(), geraete.end()));
    ergebnis[tag] = std::move(neu);
  }
  return ergebnis;
}

}  // namespace quorvel::stats
