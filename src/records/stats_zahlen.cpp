// The read side of the statistics: day series, totals and time saved, best
// values and high-water marks, the weekly review, hour and weekday figures,
// and the one-time markers with the vocabulary check.
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_set>

#include "core/text/utf8_text.h"
#include "records/stats.h"
#include "records/stats_intern.h"
#include "records/wortschatz_liste.h"

namespace quorvel::stats {

using namespace intern;

Json Stats::_days_werte() const {
  Json kopie = Json::object();
  const std::lock_guard l(_lock);
  kopie.get_ref<Json::object_t&>().reserve(_days().size());
  for (const auto& [tag, satz] : _days().items()) {
    if (!satz.is_object()) {
      anhaengen(kopie, tag, satz);
      continue;
    }
    Json werte = Json::object();
    for (const char* feld : {"w", "d", "s"}) {
      if (const auto it = satz.find(feld); it != satz.end()) werte[feld] = *it;
    }
    anhaengen(kopie, tag, std::move(werte));
  }
  return kopie;
}

Json Stats::tagesreihe(std::string_view von, std::string_view bis) const {
  const Json tage = _days_werte();
  std::string erster;
  for (const auto& [tag, _] : tage.items()) {
    if (erster.empty() || tag < erster) erster = tag;
  }
  Json reihe = Json::array();
  const auto a = datum_aus(von);
  const auto b = datum_aus(bis);
  if (a && b) {
    for (Datum d = *a; d <= *b; d = plus_tage(d, 1)) {
      const std::string tag = datum_text(d);
      const auto it = tage.find(tag);
      const Json leer = Json::object();
      const Json& satz = it != tage.end() && it->is_object() ? *it : leer;
      reihe.push_back(Json{{"tag", tag}, {"w", ganz_feld(satz, "w")}, {"d", ganz_feld(satz, "d")},
                           {"s", reell_feld(satz, "s")}});
    }
  }
  return Json{{"tage", std::move(reihe)}, {"erster_tag", erster}};
}

std::optional<TagesAbdruck> Stats::tage_abdruck(const std::unordered_map<std::string, std::size_t>& fenster,
                                                std::size_t anzahl) const {
  TagesAbdruck abdruck;
  abdruck.fenster.resize(anzahl);
  const std::lock_guard l(_lock);
  if (!_days().is_object()) return std::nullopt;
  abdruck.anzahl = _days().size();
  for (const auto& [tag, satz] : _days().items()) {
    if (abdruck.erster.empty() || tag < abdruck.erster) abdruck.erster = tag;
    const auto platz = fenster.find(tag);
    if (platz == fenster.end() || platz->second >= anzahl || !satz.is_object()) continue;
    auto& werte = abdruck.fenster[platz->second];
    const char* felder[] = {"w", "d", "s"};
    for (std::size_t i = 0; i < 3; ++i)
      if (const auto it = satz.find(felder[i]); it != satz.end()) werte[i] = *it;
  }
  return abdruck;
}

template <class F>
void Stats::_jeder_tag(F&& f) const {
  const std::lock_guard l(_lock);
  for (const auto& [tag, satz] : _days().items()) f(tag, satz);
}

long long Stats::total_words() const {
  long long summe = 0;
  _jeder_tag([&](const std::string&, const Json& satz) {
    if (!satz.is_object()) throw std::invalid_argument("day record is no map");
    summe += ganz_feld(satz, "w");
  });
  return summe;
}

long long Stats::total_dictates() const {
  long long summe = 0;
  _jeder_tag([&](const std::string&, const Json& satz) {
    if (!satz.is_object()) throw std::invalid_argument("day record is no map");
    summe += ganz_feld(satz, "d");
  });
  return summe;
}

double Stats::total_seconds() const {
  double summe = 0.0;
  _jeder_tag([&](const std::string&, const Json& satz) {
    if (!satz.is_object()) throw std::invalid_argument("day record is no map");
    summe += reell_feld(satz, "s");
  });
  return summe;
}

long long Stats::minutes_saved() const {
  const long long w = total_words();
  const double s = total_seconds();
  return minuten_gespart(w, s);
}

Json Stats::day_word_map() const {
  Json karte = Json::object();
  const Json tage_kopie = _days_werte();
  for (const auto& [tag, satz] : tage_kopie.items()) {
    if (!satz.is_object()) throw std::invalid_argument("day record is no map");
    anhaengen(karte, tag, ganz_feld(satz, "w"));
  }
  return karte;
}

std::array<long long, 24> Stats::stunden_zaehler() const {
  std::array<long long, 24> fan{};
  const std::lock_guard l(_lock);
  for (const auto& [stunde, anzahl] : _stunden) {
    if (stunde >= 0 && stunde < 24) fan[static_cast<std::size_t>(stunde)] = anzahl;
  }
  return fan;
}

Json Stats::fenster_werte(std::optional<double> now) const {
  const std::string heute = _day(now.value_or(intern::jetzt()));
  std::map<std::string, long long> masken;
  std::array<long long, 24> fan{};
  {
    const std::lock_guard l(_lock);
    masken = _tag_stunden;
    for (const auto& [stunde, anzahl] : _stunden) {
      if (stunde >= 0 && stunde < 24) fan[static_cast<std::size_t>(stunde)] = anzahl;
    }
  }
  const long long frueh_maske = (1LL << FRUEH_VOR_STUNDE) - 1;
  long long frueh = 0, voll = 0, wochenende = 0, werktage = 0, getroffen = 0;
  for (const auto& [_, maske] : masken) {
    frueh += (maske & frueh_maske) != 0;
    voll += maske == ALLE_STUNDEN_MASKE;
  }
  const Json tage_kopie = _days_werte();
  for (const auto& [tag, satz] : tage_kopie.items()) {
    if (!satz.is_object() || ganz_feld(satz, "d") <= 0) continue;
    const auto d = datum_aus(tag);
    if (!d) continue;
    (wochentag(*d) >= 5 ? wochenende : werktage) += 1;
  }
  for (const long long n : fan) getroffen += n > 0;
  const auto it = masken.find(heute);
  const long long heute_maske = it == masken.end() ? 0 : it->second;
  return Json{{"frueh_tage", frueh},
              {"wochenend_tage", wochenende},
              {"werk_tage", werktage},
              {"stunden_getroffen", getroffen},
              {"stunden_heute", std::popcount(static_cast<unsigned long long>(heute_maske))},
              {"voll_tage", voll}};
}

std::array<Werte, 7> Stats::wochentag_werte() const {
  std::array<Werte, 7> werte{};
  const Json tage_kopie = _days_werte();
  for (const auto& [tag, satz] : tage_kopie.items()) {
    if (!satz.is_object()) continue;
    const auto d = datum_aus(tag);
    if (!d) continue;
    Werte& ziel = werte[static_cast<std::size_t>(wochentag(*d))];
    ziel.w += ganz_feld(satz, "w");
    ziel.d += ganz_feld(satz, "d");
  }
  return werte;
}

long long Stats::tage_mit_mindestens(long long woerter) const {
  const long long schwelle = std::max(0LL, woerter);
  long long anzahl = 0;
  _jeder_tag([&](const std::string&, const Json& satz) {
    if (satz.is_object() && ganz_feld(satz, "w") >= schwelle) ++anzahl;
  });
  return anzahl;
}

Json Stats::diktat_bestwerte() const {
  const std::lock_guard l(_lock);
  return Json{{"woerter", _max_woerter_diktat}, {"dauer", _max_dauer_diktat}, {"tempo", _max_tempo_diktat}};
}

namespace {

std::string kennung(std::string_view id) { return std::string(text::strip_utf8(id)); }

}  // namespace

bool Stats::merker_setzen(std::string_view id) {
  const std::string k = kennung(id);
  if (k.empty()) return false;
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    if (!_merker.insert(k).second) return false;
    stand = _save_locked(true);
  }
  _nach_aenderung(std::move(stand));
  return true;
}

std::set<std::string> Stats::merker_setzen_mehrere(const std::vector<std::string>& ids) {
  std::set<std::string> kandidaten;
  for (const auto& id : ids) {
    std::string k = kennung(id);
    if (!k.empty()) kandidaten.insert(std::move(k));
  }
  std::set<std::string> neu;
  if (kandidaten.empty()) return neu;
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    for (const auto& k : kandidaten) {
      if (_merker.insert(k).second) neu.insert(k);
    }
    if (neu.empty()) return neu;
    stand = _save_locked(true);
  }
  _nach_aenderung(std::move(stand));
  return neu;
}

bool Stats::merker_hat(std::string_view id) const {
  const std::string k = kennung(id);
  if (k.empty()) return false;
  const std::lock_guard l(_lock);
  return _merker.count(k) > 0;
}

std::set<std::string> Stats::merker_alle() const {
  const std::lock_guard l(_lock);
  return _merker;
}

std::set<std::string> Stats::wortschatz_pruefen(std::string_view text) {
  const std::unordered_set<std::string>* de = nullptr;
  const std::unordered_set<std::string>* en = nullptr;
  try {
    de = &wortschatz_liste::WORTSCHATZ_DE();
    en = &wortschatz_liste::WORTSCHATZ_EN();
  } catch (...) {
    return {};
  }
  if (text.empty()) return {};
  const std::string klein = text::lower_utf8(text);
  std::string normal;
  normal.reserve(klein.size());
  for (std::size_t i = 0; i < klein.size(); ++i) {
    const auto c = static_cast<unsigned char>(klein[i]);
    if (c == 0xC3 && i + 1 < klein.size()) {
      const auto n = static_cast<unsigned char>(klein[i + 1]);
      const char* ersatz = n == 0xA4 ? "ae" : n == 0xB6 ? "oe" : n == 0xBC ? "ue" : n == 0x9F ? "ss" : n == 0xA6 ? "ae" : nullptr;
      if (ersatz) {
        normal += ersatz;
        ++i;
        continue;
      }
    } else if (c == 0xC5 && i + 1 < klein.size() && static_cast<unsigned char>(klein[i + 1]) == 0x93) {
      normal += "oe";
      ++i;
      continue;
    }
    normal += static_cast<char>(c);
  }
  std::set<std::string> woerter;
  std::string wort;
  for (const char c : normal) {
    if (c >= 'a' && c <= 'z') {
      wort += c;
    } else if (!wort.empty()) {
      woerter.insert(std::move(wort));
      wort.clear();
    }
  }
  if (!wort.empty()) woerter.insert(std::move(wort));
  if (woerter.empty()) return {};
  std::vector<std::string> kandidaten;
  for (const auto& w : woerter) {
    if (de->count(w)) kandidaten.push_back(std::string(MERKER_WORT_DE_PRAEFIX) + w);
    if (en->count(w)) kandidaten.push_back(std::string(MERKER_WORT_EN_PRAEFIX) + w);
  }
  if (kandidaten.empty()) return {};
  return merker_setzen_mehrere(kandidaten);
}

Json Stats::_hoechststaende_locked(const Json& werte, bool& geaendert) {
  Json ergebnis = Json::object();
  if (!werte.is_object()) return ergebnis;
  for (const auto& [name, wert] : werte.items()) {
    double jetzt_wert = 0.0;
    if (wert.is_number() || wert.is_string()) jetzt_wert = reell_oder_nichts(wert).value_or(0.0);
    if (!std::isfinite(jetzt_wert)) jetzt_wert = 0.0;
    double hoch = 0.0;
    if (const auto it = _hoechst.find(name); it != _hoechst.end() && (it->is_number() || it->is_string())) {
      hoch = reell_oder_nichts(*it).value_or(0.0);
    }
    if (jetzt_wert > hoch) {
      _hoechst[name] = jetzt_wert;
      hoch = jetzt_wert;
      geaendert = true;
    }
    if (wert.is_number_float()) {
      ergebnis[name] = hoch;
    } else {
      ergebnis[name] = static_cast<long long>(std::trunc(hoch));
    }
  }
  return ergebnis;
}

Json Stats::hoechststaende(const Json& werte) {
  bool geaendert = false;
  Json ergebnis;
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    ergebnis = _hoechststaende_locked(werte, geaendert);
    if (geaendert) stand = _save_locked(true);
  }
  _nach_aenderung(std::move(stand));
  return ergebnis;
}

Json Stats::_bestwerte_heute() const {
  long long bester = 0, meiste = 0;
  std::string datum;
  std::map<std::string, long long> wochen, wochenenden;
  const Json tage_kopie = _days_werte();
  for (const auto& [tag, satz] : tage_kopie.items()) {
    if (!satz.is_object()) continue;
    const long long w = ganz_feld(satz, "w");
    const long long d = ganz_feld(satz, "d");
    if (w > bester) {
      bester = w;
      datum = tag;
    }
    meiste = std::max(meiste, d);
    const auto dt = datum_aus(tag);
    if (!dt) continue;
    const int wt = wochentag(*dt);
    const std::string montag = datum_text(plus_tage(*dt, -wt));
    wochen[montag] += w;
    if (wt >= 5) wochenenden[montag] += w;
  }
  long long woche = 0, wochenende = 0;
  for (const auto& [_, s] : wochen) woche = std::max(woche, s);
  for (const auto& [_, s] : wochenenden) wochenende = std::max(wochenende, s);
  return Json{{"bester_tag", bester},
              {"bester_tag_datum", datum},
              {"meiste_diktate", meiste},
              {"beste_woche", woche},
              {"bestes_wochenende", wochenende}};
}

Json Stats::bestwerte() {
  const Json heute = _bestwerte_heute();
  Json namen = Json::object();
  for (const char* k : {"bester_tag", "meiste_diktate", "beste_woche", "bestes_wochenende"}) {
    namen[std::string("best_") + k] = heute[k];
  }
  const Json hoch = hoechststaende(namen);
  Json ergebnis = heute;
  for (const char* k : {"bester_tag", "meiste_diktate", "beste_woche", "bestes_wochenende"}) {
    ergebnis[k] = static_cast<long long>(std::trunc(hoch[std::string("best_") + k].get<double>()));
  }
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    const std::string heute_datum = heute["bester_tag_datum"].get<std::string>();
    const auto gespeichert = _hoechst.find("best_bester_tag_datum");
    if (heute["bester_tag"].get<long long>() >= ergebnis["bester_tag"].get<long long>() && !heute_datum.empty()) {
      if (gespeichert == _hoechst.end() || *gespeichert != heute_datum) {
        _hoechst["best_bester_tag_datum"] = heute_datum;
        stand = _save_locked();
      }
    } else if (gespeichert != _hoechst.end() && gespeichert->is_string() &&
               !gespeichert->get_ref<const std::string&>().empty()) {
      ergebnis["bester_tag_datum"] = *gespeichert;
    }
  }
  _nach_aenderung(std::move(stand));
  return ergebnis;
}

std::set<std::string> Stats::jahre_mit_diktat() const {
  std::set<std::string> jahre;
  const Json tage_kopie = _days_werte();
  for (const auto& [tag, satz] : tage_kopie.items()) {
    if (!satz.is_object()) continue;
    if (ganz_feld(satz, "w") <= 0 && ganz_feld(satz, "d") <= 0) continue;
    if (tag.size() >= 4 && std::all_of(tag.begin(), tag.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
      jahre.insert(tag.substr(0, 4));
    }
  }
  return jahre;
}

Json Stats::wochenrueckblick(std::optional<double> now) const {
  const Datum heute = lokales_datum(now.value_or(intern::jetzt()));
  const Datum montag = plus_tage(heute, -(wochentag(heute) + 7));
  Json satz[14];
  {
    const std::lock_guard l(_lock);
    for (int i = 0; i < 14; ++i) {
      const auto it = _days().find(datum_text(plus_tage(montag, i - 7)));
      if (it != _days().end()) satz[i] = *it;
    }
  }
  auto werte = [&](int i) -> Werte {
    const Json& s = satz[i];
    if (s.is_null() || (s.is_object() && s.empty())) return {};
    if (!s.is_object()) throw std::invalid_argument("day record is no map");
    return {ganz_feld(s, "w"), ganz_feld(s, "d"), reell_feld(s, "s")};
  };
  long long woerter = 0, diktate = 0, aktiv = 0, bester_wert = 0, vorher = 0;
  double sekunden = 0.0;
  std::string bester_tag;
  Json tageswerte = Json::array();
  for (int i = 0; i < 7; ++i) {
    const Werte v = werte(i + 7);
    tageswerte.push_back(v.w);
    woerter += v.w;
    diktate += v.d;
    sekunden += v.s;
    aktiv += v.w > 0;
    if (v.w > bester_wert) {
      bester_wert = v.w;
      bester_tag = datum_text(plus_tage(montag, i));
    }
    vorher += werte(i).w;
  }
  Json delta = nullptr;
  if (vorher > 0) {
    const double pct = (static_cast<double>(woerter - vorher) / static_cast<double>(vorher)) * 100.0;
    delta = static_cast<long long>(std::nearbyint(pct));
  }
  return Json{{"von", datum_text(montag)},
              {"bis", datum_text(plus_tage(montag, 6))},
              {"woerter", woerter},
              {"diktate", diktate},
              {"minuten", minuten_gespart(woerter, sekunden)},
              {"bester_tag", bester_tag},
              {"bester_wert", bester_wert},
              {"tage_aktiv", aktiv},
              {"delta_pct", delta},
              {"tageswerte", std::move(tageswerte)}};
}

}  // namespace quorvel::stats
