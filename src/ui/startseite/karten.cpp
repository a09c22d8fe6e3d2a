#include "ui/startseite/karten.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/json_wert.h"

namespace quorvel::startseite::karten {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

std::string iso(Datum d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

Datum heute_lokal() {
  const time_t jetzt = ::time(nullptr);
  tm lokal{};
  ::localtime_r(&jetzt, &lokal);
  return Datum{std::chrono::year{lokal.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(lokal.tm_mon + 1)},
               std::chrono::day{static_cast<unsigned>(lokal.tm_mday)}};
}

const Json* eintrag_am(const std::map<sys_days, Json>& index, sys_days tag) {
  const auto it = index.find(tag);
  return it == index.end() ? nullptr : &it->second;
}

}  // namespace

namespace intern {

std::optional<Datum> _tag(const Json& wert) {
  const std::string t = json_wert::als_text(wert);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  const Datum d{std::chrono::year{std::stoi(t.substr(0, 4))},
                std::chrono::month{static_cast<unsigned>(std::stoi(t.substr(5, 2)))},
                std::chrono::day{static_cast<unsigned>(std::stoi(t.substr(8, 2)))}};
  if (!d.ok() || static_cast<int>(d.year()) < 1) return std::nullopt;
  return d;
}

std::map<sys_days, Json> _index(const Json& tage) {
  std::map<sys_days, Json> index;
  if (!tage.is_array()) return index;
  for (const Json& e : tage) {
    if (!e.is_object() || !e.contains("tag")) continue;
    if (const auto d = _tag(e["tag"])) index[sys_days{*d}] = e;
  }
  return index;
}

// A missing or empty member counts as 0, and so does anything unreadable or
// not above 0.
long long _zahl_ganz(const Json* e, const char* schluessel) {
  if (e == nullptr || !e->is_object() || !e->contains(schluessel)) return 0;
  const Json& w = (*e)[schluessel];
  if (!json_wert::wahr(w)) return 0;
  const auto zahl = json_wert::als_ganzzahl(w);
  return zahl && *zahl > 0 ? *zahl : 0;
}

double _zahl_kommazahl(const Json* e, const char* schluessel) {
  if (e == nullptr || !e->is_object() || !e->contains(schluessel)) return 0.0;
  const Json& w = (*e)[schluessel];
  if (!json_wert::wahr(w)) return 0.0;
  const auto zahl = json_wert::als_zahl(w);
  return zahl && *zahl > 0 ? *zahl : 0.0;
}

}  // namespace intern

long long minuten_gespart(long long woerter, double sekunden) {
  const double gespart = static_cast<double>(woerter) / WOERTER_JE_MIN_GETIPPT * 60.0 - sekunden;
  const double minuten = std::floor(gespart / 60);
  if (!(minuten > 0)) return 0;
  return minuten >= 9e18 ? 9'000'000'000'000'000'000LL : static_cast<long long>(minuten);
}

Json letzte_tage(const Json& tage, Datum heute, int n) {
  const auto index = intern::_index(tage);
  Json liste = Json::array();
  for (int i = n - 1; i >= 0; --i) {
    const sys_days tag = sys_days{heute} - days{i};
    const Json* e = eintrag_am(index, tag);
    const long long w = intern::_zahl_ganz(e, "w");
    Json t = Json::object();
    t["tag"] = iso(Datum{tag});
    t["w"] = w;
    t["aktiv"] = w > 0 || intern::_zahl_ganz(e, "d") > 0;
    liste.push_back(std::move(t));
  }
  return liste;
}

Json tagesziel(const Json& tage, Datum heute, const Json& vorgabe) {
  const long long eigen = json_wert::als_ganzzahl(vorgabe).value_or(0);
  Json z = Json::object();
  if (eigen > 0) {
    z["ziel"] = eigen;
    z["eigen"] = true;
    return z;
  }
  const auto index = intern::_index(tage);
  double summe = 0;
  long long anzahl = 0;
  for (int i = 1; i <= FENSTER_ZIEL; ++i) {
    const long long w = intern::_zahl_ganz(eintrag_am(index, sys_days{heute} - days{i}), "w");
    if (w > 0) {
      summe += static_cast<double>(w);
      ++anzahl;
    }
  }
  if (anzahl == 0) {
    z["ziel"] = STANDARD_ZIEL;
    z["eigen"] = false;
    return z;
  }
  const double schritte = std::nearbyint(summe / static_cast<double>(anzahl) / SCHRITT_ZIEL);
  z["ziel"] = std::max(MIN_ZIEL, static_cast<long long>(schritte) * SCHRITT_ZIEL);
  z["eigen"] = true;
  return z;
}

Json woche_vergleich(const Json& tage, Datum heute) {
  const auto index = intern::_index(tage);
  const sys_days h{heute};
  const int k = static_cast<int>(std::chrono::weekday{h}.iso_encoding()) - 1;
  const sys_days montag = h - days{k};
  const auto zeitraum = [&](sys_days start) {
    long long woerter = 0;
    double sekunden = 0;
    for (int i = 0; i <= k; ++i) {
      const Json* e = eintrag_am(index, start + days{i});
      woerter += intern::_zahl_ganz(e, "w");
      sekunden += intern::_zahl_kommazahl(e, "s");
    }
    return minuten_gespart(woerter, sekunden);
  };
  Json v = Json::object();
  v["diese"] = zeitraum(montag);
  v["vorher"] = zeitraum(montag - days{7});
  return v;
}

Json baue(const Json& tage, std::optional<Datum> heute, const Json& vorgabe_ziel) {
  const Datum tag = heute.value_or(heute_lokal());
  const Json z = tagesziel(tage, tag, vorgabe_ziel);
  const Json v = woche_vergleich(tage, tag);
  Json karten = Json::object();
  karten["ziel"] = z["ziel"];
  karten["zielEigen"] = z["eigen"];
  karten["tage"] = letzte_tage(tage, tag, TAGE_SERIE);
  karten["zeitDiese"] = v["diese"];
  karten["zeitVorher"] = v["vorher"];
  return karten;
}

Json ersatz() {
  Json karten = Json::object();
  karten["ziel"] = STANDARD_ZIEL;
  karten["zielEigen"] = false;
  karten["tage"] = Json::array();
  karten["zeitDiese"] = 0;
  karten["zeitVorher"] = 0;
  return karten;
}

}  // namespace quorvel::startseite::karten
