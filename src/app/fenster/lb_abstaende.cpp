#include "app/fenster/lb_abstaende.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/json_wert.h"

namespace quorvel::fenster::lb_seite {

namespace {

using Json = nlohmann::ordered_json;

long long pflicht(const Json& zeile, const char* key) {
  if (!zeile.is_object()) throw std::invalid_argument("row");
  const auto it = zeile.find(key);
  if (it == zeile.end()) throw std::invalid_argument(key);
  if (const auto n = json_wert::als_ganzzahl(*it)) return *n;
  throw std::invalid_argument(key);
}

bool ist_du(const Json& zeile) { return json_wert::wahr(zeile.value("isYou", Json(false))); }

}  // namespace

Abstaende verfolger_abstaende(Json& rows, long long you_words, const Json& server_ahead) {
  if (!rows.is_array()) throw std::invalid_argument("rows");
  for (Json& zeile : rows) zeile["gap"] = ist_du(zeile) ? 0 : pflicht(zeile, "words") - you_words;
  Abstaende a;
  if (you_words <= 0) return a;
  std::optional<long long> kleinster_vorne, groesster_hinten;
  for (const Json& zeile : rows) {
    if (ist_du(zeile)) continue;
    const long long w = pflicht(zeile, "words");
    if (w > you_words) kleinster_vorne = std::min(w, kleinster_vorne.value_or(w));
    if (w < you_words) groesster_hinten = std::max(w, groesster_hinten.value_or(w));
  }
  if (server_ahead.is_object() && !server_ahead.empty()) {
    const auto gap = server_ahead.find("gap");
    const long long g =
        gap == server_ahead.end() || !json_wert::wahr(*gap) ? 0 : json_wert::als_ganzzahl(*gap).value_or(0);
    a.ahead = std::max(0LL, g);
  } else if (kleinster_vorne) {
    a.ahead = *kleinster_vorne - you_words + 1;
  }
  if (groesster_hinten) a.behind = you_words - *groesster_hinten;
  for (const Json& zeile : rows) {
    if (pflicht(zeile, "rank") != VERFOLGER_ZIEL) continue;
    if (!ist_du(zeile) && pflicht(zeile, "words") > you_words) a.top = pflicht(zeile, "words") - you_words + 1;
    break;
  }
  return a;
}

bool rueckstand_melden(const std::string& periode, bool angemeldet, long long fehlend, double jetzt,
                       std::optional<double> zuletzt) {
  if (periode != "gesamt" || !angemeldet || fehlend < RUECKSTAND_SCHWELLE) return false;
  // Before the first report there is nothing to keep a distance from, however
  // young the clock is.
  return !zuletzt || jetzt - *zuletzt >= RUECKSTAND_ABSTAND_S;
}

}  // namespace quorvel::fenster::lb_seite
