// Booking a dictation, the streak and its carry-over, seeding from the
// history, and the day map's exchange with the account sync.
#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/json_wert.h"
#include "records/stats.h"
#include "records/stats_intern.h"

namespace quorvel::stats {

using namespace intern;

Json& Stats::_bucket(const std::string& tag) {
  Json& satz = _days_aendern()[tag];
  if (!satz.is_object()) satz = Json{{"w", 0}, {"d", 0}, {"s", 0.0}};
  return satz;
}

void Stats::_buche(const std::string& tag, long long words, double duration) {
  Json& satz = _bucket(tag);
  const long long plus_w = std::max(0LL, words);
  const double plus_s = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
  const Werte vorher{ganz_oder_nichts(satz.value("w", Json(0))).value_or(0),
                     ganz_oder_nichts(satz.value("d", Json(0))).value_or(0),
                     reell_oder_nichts(satz.value("s", Json(0.0))).value_or(0.0)};
  satz["w"] = vorher.w + plus_w;
  satz["d"] = vorher.d + 1;
  satz["s"] = vorher.s + plus_s;
  if (!satz.contains("g") || !satz["g"].is_object()) {
    Json g = Json::object();
    if (vorher.w > 0 || vorher.d > 0 || vorher.s > 0.0) g[std::string(UNBEKANNT)] = vorher.als_json();
    satz["g"] = std::move(g);
  }
  Json& anteil = satz["g"][_geraet];
  if (!anteil.is_object()) anteil = Json{{"w", 0}, {"d", 0}, {"s", 0.0}};
  anteil["w"] = ganz_oder_nichts(anteil.value("w", Json(0))).value_or(0) + plus_w;
  anteil["d"] = ganz_oder_nichts(anteil.value("d", Json(0))).value_or(0) + 1;
  anteil["s"] = reell_oder_nichts(anteil.value("s", Json(0.0))).value_or(0.0) + plus_s;
  if (_seit_kopie) _seit_kopie->insert(tag);
}

void Stats::_buche_zusatz(const std::string& tag, double ts, long long words, double duration) {
  const int stunde = lokale_stunde(ts);
  ++_stunden[stunde];
  _tag_stunden[tag] |= (1LL << stunde);
  const long long w = std::max(0LL, words);
  _max_woerter_diktat = std::max(_max_woerter_diktat, w);
  if (std::isfinite(duration)) {
    _max_dauer_diktat = std::max(_max_dauer_diktat, std::max(0.0, duration));
    if (duration > 0.0) _max_tempo_diktat = std::max(_max_tempo_diktat, static_cast<double>(w) / (duration / 60.0));
  }
}

void Stats::_mark_activity(const Json& zeit) {
  const auto moment = activity_at_value(zeit);
  if (!moment) return;
  std::string tag;
  try {
    tag = _day(*moment);
  } catch (...) {
    return;
  }
  Json& satz = _bucket(tag);
  satz["a"] = true;
  const auto bisher = satz.contains("activity_at") ? activity_at_value(satz["activity_at"]) : std::nullopt;
  satz["activity_at"] = bisher ? std::min(*bisher, *moment) : *moment;
  if (_seit_kopie) _seit_kopie->insert(tag);
}

void Stats::record(long long words, double duration, std::optional<double> ts,
                   const std::optional<std::vector<double>>& activity_ts) {
  const double zeit = ts.value_or(intern::jetzt());
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    _allow_preserve_streak = false;
    _seed_legacy_rule = false;
    const std::string tag = _day(zeit);
    _buche(tag, words, duration);
    _buche_zusatz(tag, zeit, words, duration);
    if (words > 0) {
      Json& satz = _bucket(tag);
      if (!activity_ts) {
        satz["a"] = true;
      } else {
        if (!satz.contains("a")) satz["a"] = false;
        for (const double t : *activity_ts) _mark_activity(Json(t));
      }
    } else if (duration >= STILLE_SEKUNDEN) {
      _merker.insert(std::string(MERKER_STILLE));
    }
    _recent.emplace_back(zeit, std::max(0LL, words));
    if (_recent.size() > _MAX_RECENT) _recent.erase(_recent.begin(), _recent.end() - _MAX_RECENT);
    stand = _save_locked();
  }
  _nach_aenderung(std::move(stand));
}

std::pair<long long, long long> Stats::words_today(std::optional<double> now) const {
  const double t = now && *now != 0.0 ? *now : intern::jetzt();
  const std::string tag = _day(t);
  const std::lock_guard l(_lock);
  const auto it = _days().find(tag);
  if (it == _days().end() || !it->is_object() || it->empty()) return {0, 0};
  return {ganz_oder_nichts(it->value("w", Json(0))).value_or(0), ganz_oder_nichts(it->value("d", Json(0))).value_or(0)};
}

long long Stats::woerter_seit(double ts) const {
  if (std::isnan(ts)) return 0;
  std::vector<std::pair<double, long long>> kopie;
  {
    const std::lock_guard l(_lock);
    kopie = _recent;
  }
  long long summe = 0;
  for (const auto& [zeit, w] : kopie) {
    if (zeit >= ts) summe += w;
  }
  return summe;
}

std::pair<long long, std::string> Stats::_legacy_streak(double now, bool imported, const Json* days) const {
  const Json& quelle = days ? *days : _days();
  std::set<Datum> aktiv;
  if (quelle.is_object()) {
    for (const auto& [tag, satz] : quelle.items()) {
      const auto d = datum_aus(tag);
      if (!d || !satz.is_object()) continue;
      const auto w = satz.contains("w") ? ganz_oder_nichts(satz["w"]) : std::optional<long long>(0);
      if (!w || *w <= 0) continue;
      if (imported && satz.contains("a") && satz["a"].is_boolean() && !satz["a"].get<bool>()) continue;
      aktiv.insert(*d);
    }
  }
  Datum anker = lokales_datum(now);
  if (!aktiv.count(anker)) anker = plus_tage(anker, -1);
  const std::string tag = datum_text(anker);
  long long anzahl = 0;
  while (aktiv.count(anker)) {
    ++anzahl;
    anker = plus_tage(anker, -1);
  }
  if (anzahl > 0) return {anzahl, tag};
  return {0, ""};
}

namespace {

// The days whose flag "a" is exactly true, with the anchor day of the rule.
long long serie_ueber(const Json& days, const Json& regel, double now) {
  const Datum heute = lokales_datum(now);
  std::set<Datum> aktiv;
  for (const auto& [tag, satz] : days.items()) {
    const auto d = datum_aus(tag);
    if (!d || *d > heute || !satz.is_object()) continue;
    const auto a = satz.find("a");
    if (a != satz.end() && a->is_boolean() && a->get<bool>()) aktiv.insert(*d);
  }
  std::optional<Datum> anker;
  long long anker_anzahl = 0;
  if (regel.is_object()) {
    const auto n = ganz_oder_nichts(regel.value("anchor_count", Json(0)));
    if (n && *n > 0 && regel.contains("anchor_day") && regel["anchor_day"].is_string()) {
      anker = datum_aus(regel["anchor_day"].get_ref<const std::string&>());
      if (anker) {
        anker_anzahl = *n;
        aktiv.insert(*anker);
      }
    }
  }
  if (aktiv.empty()) return 0;
  Datum tag = heute;
  if (!aktiv.count(tag)) {
    tag = plus_tage(tag, -1);
    if (!aktiv.count(tag)) return 0;
  }
  long long anzahl = 0;
  while (aktiv.count(tag)) {
    if (anker && tag == *anker) return anzahl + anker_anzahl;
    ++anzahl;
    tag = plus_tage(tag, -1);
  }
  return anzahl;
}

}  // namespace

long long Stats::_streak_days_locked(double now) const { return serie_ueber(_days(), _streak_rule, now); }

long long Stats::streak_days(std::optional<double> now) const {
  const double t = now.value_or(intern::jetzt());
  Json tage = Json::object();
  Json regel;
  {
    // Only the flags are copied, never the breakdowns.
    const std::lock_guard l(_lock);
    for (const auto& [tag, satz] : _days().items()) {
      if (satz.is_object() && satz.contains("a")) anhaengen(tage, tag, Json{{"a", satz["a"]}});
    }
    regel = _streak_rule;
  }
  return serie_ueber(tage, regel, t);
}

long long Stats::beste_serie(std::optional<double> now) {
  const long long aktuell = streak_days(now);
  std::optional<Speicherstand> stand;
  long long ergebnis = 0;
  {
    const std::lock_guard l(_lock);
    if (!_best_streak || aktuell > *_best_streak) {
      _best_streak = aktuell;
      stand = _save_locked(true);
    }
    ergebnis = *_best_streak;
  }
  _nach_aenderung(std::move(stand));
  return ergebnis;
}

bool Stats::preserve_streak(const Json& count, std::string_view day) {
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    if (!_allow_preserve_streak || !_lesbar) return false;
    if (count.is_boolean() || count.is_null()) return false;
    const auto n = ganz_oder_nichts(count);
    const auto anker = datum_aus(day);
    if (!n || !anker) return false;
    const double t = intern::jetzt();
    const Datum heute = lokales_datum(t);
    if (*n <= 0 || (*anker != heute && *anker != plus_tage(heute, -1))) return false;
    const long long bisher = ganz_oder_nichts(_streak_rule.value("anchor_count", Json(0))).value_or(0);
    if (*n >= bisher) {
      _streak_rule["anchor_count"] = *n;
      _streak_rule["anchor_day"] = datum_text(*anker);
      _streak_rule["cutover_day"] = datum_text(heute);
    }
    _allow_preserve_streak = false;
    _seed_legacy_rule = false;
    stand = _save_locked();
  }
  _nach_aenderung(std::move(stand));
  return true;
}

bool Stats::adopt_server_streak(const Json& count) {
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    if (!_lesbar || count.is_boolean() || count.is_null()) return false;
    const auto n = ganz_oder_nichts(count);
    if (!n || *n <= 0 || *n > SERVER_SERIE_MAX) return false;
    const double t = intern::jetzt();
    const Datum heute = lokales_datum(t);
    const auto it = _days().find(datum_text(heute));
    const bool heute_aktiv = it != _days().end() && it->is_object() && it->contains("a") &&
                             (*it)["a"].is_boolean() && (*it)["a"].get<bool>();
    const long long anker = heute_aktiv ? *n - 1 : *n;
    if (anker <= 0 || *n <= _streak_days_locked(t)) return false;
    _streak_rule["anchor_count"] = anker;
    _streak_rule["anchor_day"] = datum_text(plus_tage(heute, -1));
    _streak_rule["cutover_day"] = datum_text(heute);
    _allow_preserve_streak = false;
    _seed_legacy_rule = false;
    stand = _save_locked();
  }
  _nach_aenderung(std::move(stand));
  return true;
}

void Stats::seed_from_history(const Json& items) {
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    if (_existed || !_days().empty()) return;
    Json alt = Json::object();
    if (items.is_array()) {
      for (const Json& e : items) {
        if (!e.is_object()) continue;
        if (e.contains("record_stats") && e["record_stats"].is_boolean() && !e["record_stats"].get<bool>()) continue;
        const double ts = reell_oder_nichts(e.value("ts", Json(0))).value_or(0.0);
        if (!(ts > 0.0) || !std::isfinite(ts)) continue;
        const long long words = ganz_oder_nichts(e.value("words", Json(0))).value_or(0);
        const double duration = reell_oder_nichts(e.value("duration", Json(0.0))).value_or(0.0);
        std::string tag;
        try {
          tag = _day(ts);
        } catch (...) {
          continue;
        }
        if (!e.contains("activity_ts")) {
          Json& satz = alt[tag];
          if (!satz.is_object()) satz = Json{{"w", 0}};
          satz["w"] = satz.value("w", 0LL) + std::max(0LL, words);
        }
        _buche(tag, words, duration);
        _buche_zusatz(tag, ts, words, duration);
        if (words > 0) {
          Json& satz = _bucket(tag);
          if (!satz.contains("a")) satz["a"] = false;
          if (const auto it = e.find("activity_ts"); it != e.end() && it->is_array()) {
            for (const Json& zeit : *it) _mark_activity(zeit);
          }
        }
      }
    }
    _existed = true;
    const double t = intern::jetzt();
    if (_seed_legacy_rule) {
      const auto [anzahl, tag] = _legacy_streak(t, false, &alt);
      _streak_rule["anchor_count"] = anzahl;
      _streak_rule["anchor_day"] = tag;
      _streak_rule["cutover_day"] = _day(t);
    }
    _seed_legacy_rule = false;
    _allow_preserve_streak = false;
    stand = _save_locked();
  }
  _nach_aenderung(std::move(stand));
}

Json Stats::raw_days() const {
  const std::lock_guard l(_lock);
  // From here on the bookings are remembered, so the merged map coming back
  // cannot shrink or lose them.
  _seit_kopie.emplace();
  return _days();
}

void Stats::set_raw_days(const Json& days) {
  std::optional<Speicherstand> stand;
  {
    const std::lock_guard l(_lock);
    // The day maps are ordered maps that search key by key: years of days
    // are looked up through an index instead.
    std::unordered_map<std::string_view, const Json*> lokal_index;
    lokal_index.reserve(_days().size());
    for (const auto& [tag, satz] : _days().get_ref<const Json::object_t&>()) lokal_index.emplace(tag, &satz);
    const auto lokal_von = [&lokal_index](const std::string& tag) -> const Json* {
      const auto it = lokal_index.find(tag);
      return it == lokal_index.end() ? nullptr : it->second;
    };
    Json neu = Json::object();
    std::unordered_set<std::string> in_neu;
    const auto aufnehmen = [&neu, &in_neu](const std::string& tag, Json satz) {
      if (in_neu.insert(tag).second) anhaengen(neu, tag, std::move(satz));
    };
    // The incoming days are checked in place: each readable one is copied
    // once, into the merged map.
    static const Json KEINE = Json::object();
    std::size_t verworfen = 0;
    for (const auto& [tag, eingang] : (days.is_object() ? days : KEINE).items()) {
      if (!tag_summierbar(eingang)) {
        ++verworfen;
        continue;
      }
      Json satz = eingang;
      const Json* lokal = lokal_von(tag);
      const Json* lokal_satz = lokal && lokal->is_object() ? lokal : nullptr;
      const bool seitdem = lokal_satz && _seit_kopie && _seit_kopie->count(tag);
      if (seitdem && lokal_satz->contains("g") && (*lokal_satz)["g"].is_object()) {
        // A device's share only grows: the larger version of each share stays.
        if (!satz.contains("g") || !satz["g"].is_object()) satz["g"] = Json::object();
        for (const auto& [id, anteil] : (*lokal_satz)["g"].items()) {
          if (!anteil.is_object()) continue;
          Json& ziel = satz["g"][id];
          if (!ziel.is_object()) {
            ziel = anteil;
            continue;
          }
          const Werte max = _angehoben(tagesboden({&ziel}), tagesboden({&anteil}));
          ziel["w"] = max.w;
          ziel["d"] = max.d;
          ziel["s"] = max.s;
        }
      }
      if (seitdem) {
        const auto a = lokal_satz->find("a");
        if (a != lokal_satz->end() && a->is_boolean() && a->get<bool>()) satz["a"] = true;
        if (const auto at = lokal_satz->find("activity_at"); at != lokal_satz->end()) {
          if (const auto m = activity_at_value(*at)) {
            const auto bisher = satz.contains("activity_at") ? activity_at_value(satz["activity_at"]) : std::nullopt;
            satz["activity_at"] = bisher ? std::min(*bisher, *m) : *m;
          }
        }
      }
      const Werte werte = _angehoben(tagessumme(satz), tagesboden({lokal_satz}));
      satz["w"] = werte.w;
      satz["d"] = werte.d;
      satz["s"] = werte.s;
      aufnehmen(tag, std::move(satz));
    }
    verworfene_melden(verworfen, "Abgleich");
    // A day whose incoming record had to be dropped keeps the record it had.
    if (days.is_object()) {
      for (const auto& [tag, _] : days.items()) {
        if (const Json* lokal = lokal_von(tag)) aufnehmen(tag, *lokal);
      }
    }
    // Days booked while the sync ran stay.
    if (_seit_kopie) {
      for (const auto& tag : *_seit_kopie) {
        if (const Json* lokal = lokal_von(tag)) aufnehmen(tag, *lokal);
      }
    }
    _days_ersetzen(std::move(neu));
    _seit_kopie.reset();
    if (_seed_legacy_rule) {
      const double t = intern::jetzt();
      const auto [anzahl, tag] = _legacy_streak(t, true);
      _streak_rule["anchor_count"] = anzahl;
      _streak_rule["anchor_day"] = tag;
      _streak_rule["cutover_day"] = _day(t);
    }
    _allow_preserve_streak = false;
    _seed_legacy_rule = false;
    stand = _save_locked(true);
  }
  _nach_aenderung(std::move(stand));
}

std::vector<double> Stats::activity_times() const { return activity_times_bis(intern::jetzt()); }

std::vector<double> Stats::activity_times_bis(double now) const {
  const double grenze = now - 7776000.0;
  std::set<double> zeiten;
  const std::lock_guard l(_lock);
  for (const auto& [_, satz] : _days().items()) {
    if (!satz.is_object()) continue;
    const auto a = satz.find("a");
    if (a == satz.end() || !a->is_boolean() || !a->get<bool>()) continue;
    const auto at = satz.find("activity_at");
    if (at == satz.end()) continue;
    const auto z = activity_at_value(*at);
    if (z && *z >= grenze && *z <= now) zeiten.insert(*z);
  }
  return {zeiten.begin(), zeiten.end()};
}

}  // namespace quorvel::stats
