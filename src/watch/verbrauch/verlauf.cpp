#include <ctime>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/gerundet.h"
#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch {
namespace {

std::int64_t abwaerts(double x) { return static_cast<std::int64_t>(std::floor(x)); }

double frist_von(std::string_view zeitraum) {
  for (const auto& [name, s] : ZWISCHEN_S)
    if (name == zeitraum) return s;
  return 0.0;
}

template <std::size_t N>
bool enthaelt(const std::array<std::string_view, N>& liste, std::string_view name) {
  return std::find(liste.begin(), liste.end(), name) != liste.end();
}

}  // namespace

Json rund(std::optional<double> z) {
  if (!z) return nullptr;
  return zahl::gerundet(*z, 3);
}

std::int64_t ortsversatz(double ts) {
  const std::time_t t = static_cast<std::time_t>(std::floor(ts));
  std::tm lokal{};
  if (!localtime_r(&t, &lokal)) return 0;
  return lokal.tm_gmtoff;
}

Zentrale::Raster Zentrale::raster(std::string_view zeitraum, double jetzt) const {
  for (const Zeitraum& z : ZEITRAUM)
    if (z.name == zeitraum)
      return {static_cast<std::int64_t>(z.spanne_s), static_cast<std::int64_t>(z.schritt_s), std::string(z.quelle)};
  std::optional<std::int64_t> erste;
  if (!_minuten.empty()) erste = _minuten.begin()->first;
  if (!_stunden.empty()) erste = std::min(erste.value_or(INT64_MAX), _stunden.begin()->first);
  const double spanne = erste ? std::max(3600.0, jetzt - static_cast<double>(*erste)) : 3600.0;
  std::int64_t schritt = 0;
  std::string quelle;
  if (spanne <= 172800) {
    for (std::int64_t s : {60, 300, 600, 1800})
      if (spanne / static_cast<double>(s) <= 150) {
        schritt = s;
        break;
      }
    quelle = "minuten";
  } else {
    schritt = 604800;
    for (std::int64_t s : {3600, 21600, 86400, 604800})
      if (spanne / static_cast<double>(s) <= 180) {
        schritt = s;
        break;
      }
    quelle = "stunden";
  }
  const auto zellen = static_cast<std::int64_t>(std::ceil(spanne / static_cast<double>(schritt)));
  return {(zellen + 1) * schritt, schritt, quelle};
}

void Zentrale::aus_ring(std::vector<Summe>& buckets, Summe& gesamt, std::int64_t anfang,
                        std::int64_t schritt) const {
  const auto n = static_cast<std::int64_t>(buckets.size());
  std::vector<const RingEintrag*> proben;
  for (const RingEintrag& e : _kurz)
    if (e.t >= static_cast<double>(anfang) - KURZ_LUECKE_S) proben.push_back(&e);
  std::vector<bool> belegt(buckets.size(), false);
  for (const RingEintrag* e : proben) {
    if (e->t < static_cast<double>(anfang)) continue;
    const std::int64_t k = abwaerts((e->t - static_cast<double>(anfang)) / static_cast<double>(schritt));
    if (k < 0 || k >= n) continue;
    buckets[k].probe(e->werte, e->diktat);
    gesamt.probe(e->werte, e->diktat);
    belegt[k] = true;
  }
  // A cell without a sample of its own carries the newest earlier one while
  // that is recent enough: a slow rhythm draws no holes.
  std::size_t zeiger = 0;
  const RingEintrag* letzte = nullptr;
  for (std::int64_t k = 0; k < n; ++k) {
    const double b_ende = static_cast<double>(anfang + (k + 1) * schritt);
    while (zeiger < proben.size() && proben[zeiger]->t < b_ende) letzte = proben[zeiger++];
    if (!belegt[k] && letzte && b_ende - letzte->t <= KURZ_LUECKE_S + static_cast<double>(schritt))
      buckets[k].probe(letzte->werte, letzte->diktat);
  }
}

std::shared_ptr<const Json> Zentrale::verlauf(std::string_view groesse_arg, std::string_view zeitraum_arg) {
  const std::string groesse(enthaelt(ALLE_GROESSEN, groesse_arg) ? groesse_arg : "ram");
  const std::string zeitraum(enthaelt(ZEITRAEUME, zeitraum_arg) ? zeitraum_arg : "10m");
  const double jetzt = _uhr();
  const double frist = frist_von(zeitraum);
  const auto schluessel = std::pair{groesse, zeitraum};
  if (frist > 0) {
    const std::lock_guard lock(_lock);
    auto it = _zwischen.find(schluessel);
    if (it != _zwischen.end() && jetzt - it->second.first >= 0 && jetzt - it->second.first < frist)
      return it->second.second;
  }
  std::vector<Summe> buckets;
  Summe gesamt;
  std::int64_t anfang = 0;
  Raster r{0, 1, {}};
  {
    const std::lock_guard lock(_lock);
    r = raster(zeitraum, jetzt);
    const std::int64_t versatz = r.schritt >= 3600 ? ortsversatz(jetzt) : 0;
    const std::int64_t ende =
        (abwaerts((jetzt + static_cast<double>(versatz)) / static_cast<double>(r.schritt)) + 1) * r.schritt - versatz;
    anfang = ende - r.dauer;
    buckets.resize(static_cast<std::size_t>(r.dauer / r.schritt));
    const auto n = static_cast<std::int64_t>(buckets.size());
    if (r.quelle == "ring") {
      aus_ring(buckets, gesamt, anfang, r.schritt);
      for (const Json& d : _diktate) {
        const double t = d["t"].get<double>();
        if (t < static_cast<double>(anfang) || t >= static_cast<double>(ende)) continue;
        const std::int64_t k = abwaerts((t - static_cast<double>(anfang)) / static_cast<double>(r.schritt));
        if (k < 0 || k >= n) continue;
        const double warte = d["warte"].get<double>();
        buckets[k].diktat(warte);
        gesamt.diktat(warte);
      }
    } else {
      std::vector<std::size_t> nur;
      if (groesse != WARTE)
        nur.push_back(static_cast<std::size_t>(std::find(GROESSEN.begin(), GROESSEN.end(), groesse) - GROESSEN.begin()));
      const auto& store = r.quelle == "minuten" ? _minuten : _stunden;
      for (auto it = store.lower_bound(anfang); it != store.end() && it->first < ende; ++it) {
        const std::int64_t k = (it->first - anfang) / r.schritt;
        if (k < 0 || k >= n) continue;
        buckets[k].eimer(it->second, nur);
        gesamt.eimer(it->second, nur);
      }
    }
  }
  auto ergebnis = std::make_shared<const Json>(ausgabe(groesse, zeitraum, buckets, gesamt, anfang, r.schritt, r.quelle));
  if (frist > 0) {
    const std::lock_guard lock(_lock);
    _zwischen.insert_or_assign(schluessel, std::pair{jetzt, ergebnis});
  }
  return ergebnis;
}

Json Zentrale::ausgabe(std::string_view groesse, std::string_view zeitraum, const std::vector<Summe>& buckets,
                       const Summe& gesamt, std::int64_t anfang, std::int64_t schritt, std::string_view quelle) const {
  Json punkte = Json::array();
  Json kennzahlen = Json::object();
  bool luecken = false;
  bool hat_daten = false;
  if (groesse == WARTE) {
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const Summe& b = buckets[k];
      Json p = Json::object();
      p["t"] = anfang + static_cast<std::int64_t>(k) * schritt;
      if (b.dn == 0) {
        p["v"] = nullptr;
        p["s"] = nullptr;
        p["n"] = 0;
        p["a"] = "";
      } else {
        const double mittel = b.dw / static_cast<double>(b.dn);
        p["v"] = rund(mittel);
        p["s"] = rund(b.dm);
        p["n"] = b.dn;
        p["a"] = ampel(WARTE, mittel);
        hat_daten = true;
      }
      punkte.push_back(std::move(p));
    }
    const bool da = gesamt.dn > 0;
    kennzahlen["mittel"] = da ? rund(gesamt.dw / static_cast<double>(gesamt.dn)) : Json(nullptr);
    kennzahlen["spitze"] = da ? rund(gesamt.dm) : Json(nullptr);
    kennzahlen["diktate"] = gesamt.dn;
    kennzahlen["schnell"] = gesamt.ds;
    kennzahlen["langsam"] = gesamt.dl;
    kennzahlen["okay"] = std::max<std::int64_t>(0, gesamt.dn - gesamt.ds - gesamt.dl);
    kennzahlen["leerlauf"] = nullptr;
    kennzahlen["beimDiktat"] = nullptr;
  } else {
    const auto i = static_cast<std::size_t>(std::find(GROESSEN.begin(), GROESSEN.end(), groesse) - GROESSEN.begin());
    std::vector<std::size_t> gemessen;
    for (std::size_t k = 0; k < buckets.size(); ++k) {
      const Summe& b = buckets[k];
      Json p = Json::object();
      p["t"] = anfang + static_cast<std::int64_t>(k) * schritt;
      const auto v = b.mittel(i);
      p["v"] = rund(v);
      p["s"] = v ? rund(b.m[i]) : Json(nullptr);
      p["d"] = v ? b.ad[i] > 0 : false;
      if (v) gemessen.push_back(k);
      punkte.push_back(std::move(p));
    }
    hat_daten = !gemessen.empty();
    if (hat_daten) luecken = gemessen.back() - gemessen.front() + 1 != gemessen.size();
    kennzahlen["mittel"] = rund(gesamt.mittel(i));
    kennzahlen["spitze"] = rund(gesamt.m[i]);
    const auto leer = gesamt.mittel_leerlauf(i);
    const auto dabei = gesamt.mittel_diktat(i);
    kennzahlen["leerlauf"] = leer && dabei ? rund(leer) : Json(nullptr);
    kennzahlen["beimDiktat"] = leer && dabei ? rund(dabei) : Json(nullptr);
    kennzahlen["diktate"] = gesamt.dn;
  }
  auto stufe = [&](const Json& z) { return ampel(groesse, zahl(z), ram_gesamt_mb); };
  Json r = Json::object();
  r["groesse"] = groesse;
  r["zeitraum"] = zeitraum;
  const std::size_t anzahl = punkte.size();
  r["punkte"] = std::move(punkte);
  r["schritt"] = schritt;
  r["anfang"] = anfang;
  r["ende"] = anfang + schritt * static_cast<std::int64_t>(anzahl);
  r["luecken"] = luecken && hat_daten;
  r["hatDaten"] = hat_daten;
  const std::string ampel_mittel = stufe(kennzahlen["mittel"]);
  const std::string ampel_spitze = stufe(kennzahlen["spitze"]);
  r["kennzahlen"] = std::move(kennzahlen);
  r["quelle"] = quelle;
  r["ampelMittel"] = ampel_mittel;
  r["ampelSpitze"] = ampel_spitze;
  return r;
}

}  // namespace quorvel::verbrauch
