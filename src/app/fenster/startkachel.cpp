#include "app/fenster/startkachel.h"

#include "core/json_wert.h"

namespace quorvel::fenster::startkachel {

namespace {

const Json& feld(const Json& karte, const char* key) {
  static const Json nichts;
  if (!karte.is_object()) throw Unlesbar("no map");
  const auto it = karte.find(key);
  return it == karte.end() ? nichts : *it;
}

long long ganz(const Json& wert, const char* key) {
  if (const auto n = json_wert::als_ganzzahl(wert)) return *n;
  throw Unlesbar(std::string("unreadable ") + key);
}

// "Or 0" where an unreadable value also counts as 0.
long long weich(const Json& karte, const char* key) {
  try {
    return zahl_oder_0(karte, key);
  } catch (const Unlesbar&) {
    return 0;
  }
}

std::string text(const Json& karte, const char* key) {
  const Json& w = feld(karte, key);
  if (w.is_null()) return {};
  return w.is_string() ? w.get<std::string>() : json_wert::als_text(w);
}

Json karte_oder_leer(const Json& karte, const char* key) {
  const Json& w = feld(karte, key);
  if (w.is_null()) return Json::object();
  if (!w.is_object()) throw Unlesbar(std::string("no map: ") + key);
  return w;
}

}  // namespace

long long zahl_oder_0(const Json& karte, const char* key) {
  const Json& w = feld(karte, key);
  if (!json_wert::wahr(w)) return 0;
  return ganz(w, key);
}

long long zahl_ohne_vorgabe(const Json& karte, const char* key) {
  const Json& w = feld(karte, key);
  if (w.is_null()) throw Unlesbar(std::string("missing ") + key);
  return ganz(w, key);
}

std::optional<Kachel> lesen(const Json& payload) {
  const Json p = payload.is_object() ? payload : Json::object();
  if (json_wert::wahr(p.value("transient", Json(false)))) return std::nullopt;
  Kachel k;
  const Json antwort = karte_oder_leer(p, "data");
  k.demo = json_wert::wahr(p.value("demo", Json(false)));
  k.real = !k.demo && !json_wert::wahr(p.value("error", Json(false)));
  const Json& top_wert = feld(antwort, "top");
  const Json top = top_wert.is_null() ? Json::array() : top_wert;
  if (!top.is_array()) throw Unlesbar("top");
  const Json you = karte_oder_leer(antwort, "you");
  if (you.contains("last_seq")) k.last_seq = zahl_oder_0(you, "last_seq");
  k.eigene_woerter = zahl_oder_0(you, "words");

  k.platz = zahl_oder_0(you, "rank");
  if (k.platz <= 0 && !top.empty() && k.eigene_woerter > 0) {
    k.platz = 1;
    for (const Json& e : top)
      if (zahl_ohne_vorgabe(e, "words") > k.eigene_woerter) ++k.platz;
  }
  if (k.real) {
    long long f = weich(you, "active");
    if (f <= 0) f = weich(you, "participants");
    const long long pz = weich(you, "percentile");
    k.feld = f >= k.platz && k.platz > 0 ? f : 0;
    k.perzentil = pz >= 1 && pz <= 100 ? pz : 0;
  }
  if (!k.demo) {
    const Json& vorher = feld(you, "rank_prev");
    if (!vorher.is_null()) {
      if (const auto n = json_wert::als_ganzzahl(vorher)) {
        k.delta = *n - k.platz;
        k.delta_da = true;
      }
    }
  }
  for (std::size_t i = 0; i < top.size() && i < 3; ++i) {
    const Json& e = top[i];
    const Json& handle = feld(e, "handle");
    k.podium.push_back({{"handle", e.contains("handle") ? handle : Json("?")}, {"words", zahl_ohne_vorgabe(e, "words")}});
  }
  if (k.real) {
    const Json vorne = karte_oder_leer(antwort, "ahead");
    if (!vorne.empty()) {
      k.vorne = {{"handle", text(vorne, "handle")},
                 {"country", text(vorne, "country")},
                 {"words", zahl_oder_0(vorne, "words")},
                 {"gap", zahl_oder_0(vorne, "gap")}};
    }
    k.you_handle = text(you, "handle");
    const Json& gefragt = feld(p, "gefragt");
    if (const auto t = json_wert::als_zahl(gefragt); t && *t != 0.0) k.gefragt = *t;
  }
  if (k.platz >= 2 && static_cast<long long>(top.size()) >= k.platz - 1) {
    k.luecke = std::max(0LL, zahl_ohne_vorgabe(top[static_cast<std::size_t>(k.platz - 2)], "words") -
                                 k.eigene_woerter + 1);
  }
  return k;
}

std::pair<Zeile, Zeile> zeilen(const Kachel& k, long long streak_days,
                               const std::function<std::string(long long)>& zahl) {
  const std::string platz = std::to_string(k.platz);
  const Zeile eigene_rang = k.platz == 0 ? Zeile{} : Zeile{"you.rank", {{"rank", platz}}};
  if (k.luecke > 0) {
    const std::string vorne = std::to_string(k.platz - 1);
    return {{"buddy.words_to_rank", {{"words", zahl(k.luecke)}, {"rank", vorne}}},
            {"you.rank_diff", {{"rank", platz}, {"words", zahl(k.luecke)}, {"ahead", vorne}}}};
  }
  if (k.platz == 1) return {{"buddy.rank1", {}}, {"you.rank1", {}}};
  if (streak_days >= 2) return {{"buddy.streak", {{"days", std::to_string(streak_days)}}}, eigene_rang};
  return {{"buddy.speak", {}}, eigene_rang};
}

}  // namespace quorvel::fenster::startkachel
