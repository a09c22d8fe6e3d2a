#include "app/fenster/lb_seite.h"

#include <fmt/format.h>

#include "core/json_wert.h"

namespace quorvel::fenster::lb_seite {

namespace {

constexpr std::pair<std::string_view, std::string_view> PERIODEN[] = {
    {"gesamt", "total"}, {"tag", "day"}, {"woche", "week"}, {"monat", "month"}};

Json leere_daten() { return Json{{"top", Json::array()}, {"you", Json::object()}}; }

}  // namespace

std::string periode_gueltig(std::string_view periode) {
  for (const auto& [key, dienst] : PERIODEN)
    if (key == periode) return std::string(key);
  return "woche";
}

std::string dienst_periode(std::string_view periode) {
  for (const auto& [key, dienst] : PERIODEN)
    if (key == periode) return std::string(dienst);
  return "week";
}

bool hat_daten(const Seite& s, const std::string& periode) {
  return s.rows.is_array() && !s.rows.empty() && s.rows_periode == periode;
}

bool waehlen(Seite& s, std::string_view roh) {
  const std::string periode = periode_gueltig(roh);
  const bool neu = periode != s.periode;
  if (neu) s.fail_streak = 0;
  s.periode = periode;
  s.loading = true;
  s.error = false;
  s.error_grund.clear();
  s.angefordert.insert(periode);
  s.geduld_periode = periode;
  s.langsam = false;
  return neu;
}

std::optional<long long> abruf_beginnen(Laeufe& l, const std::string& periode) {
  std::lock_guard lock(l.m);
  if (l.inflight.count(periode)) return std::nullopt;
  l.inflight.insert(periode);
  return ++l.lauf[periode];
}

void abruf_beenden(Laeufe& l, const std::string& periode, long long lauf) {
  std::lock_guard lock(l.m);
  const auto it = l.lauf.find(periode);
  if (lauf == 0 || (it != l.lauf.end() && it->second == lauf)) l.inflight.erase(periode);
}

bool dauert_laenger(Seite& s) {
  if (!s.loading) return false;
  s.langsam = true;
  return true;
}

std::optional<std::string> geduld_abgelaufen(Seite& s, Laeufe& l) {
  if (!s.loading) return std::nullopt;
  const std::string periode = s.geduld_periode.empty() ? s.periode : s.geduld_periode;
  {
    std::lock_guard lock(l.m);
    l.inflight.erase(periode);
    ++l.lauf[periode];
  }
  const bool hat = hat_daten(s, periode);
  s.loading = false;
  s.langsam = false;
  s.angefordert.erase(periode);
  ++s.fail_streak;
  s.error = !hat;
  s.error_grund = hat ? "" : "timeout";
  return fmt::format("{}: Zeitgrenze {} ms erreicht, keine Antwort (Zeilen dieser Periode: {})", periode,
                     LB_GEDULD_MS, hat ? s.rows.size() : 0);
}

std::pair<Json, std::string> ergebnis_satz(const std::string& periode, const leaderboard::Ergebnis& ergebnis,
                                           const rangliste::Notiz& notiz, long long lauf, double gefragt) {
  if (std::holds_alternative<leaderboard::RateLimited>(ergebnis)) {
    return {Json{{"data", Json::object()}, {"demo", false}, {"error", true}, {"transient", true},
                 {"grund", "gedrosselt"}, {"lauf", lauf}},
            periode + ": Server drosselt (429), letzter Stand bleibt"};
  }
  if (const auto* antwort = std::get_if<Json>(&ergebnis); antwort && antwort->is_object() && !antwort->empty()) {
    const auto top = antwort->find("top");
    const std::size_t zeilen = top != antwort->end() && top->is_array() ? top->size() : 0;
    return {Json{{"data", *antwort}, {"demo", false}, {"error", false}, {"lauf", lauf}, {"gefragt", gefragt}},
            fmt::format("{}: Antwort da, {} Zeilen, {} Anfrage(n)", periode, zeilen, notiz.netz)};
  }
  const std::string grund = notiz.grund;
  for (const char* anmeldung : rangliste::LB_ANMELDEGRUENDE) {
    if (grund == anmeldung) {
      return {Json{{"data", leere_daten()}, {"demo", false}, {"error", true}, {"grund", grund}, {"lauf", lauf}},
              periode + ": " + grund + ", kein Abruf"};
    }
  }
  const std::string g = grund.empty() ? "server" : grund;
  return {Json{{"data", leere_daten()}, {"demo", false}, {"error", true}, {"transient", true}, {"grund", g},
               {"lauf", lauf}},
          fmt::format("{}: kein Ergebnis, Grund {}, {} von {} Versuchen im Netz", periode, g, notiz.netz,
                      rangliste::LB_VERSUCHE)};
}

Json abbruch_satz(long long lauf) {
  return Json{{"data", leere_daten()}, {"demo", false}, {"error", true}, {"transient", true},
              {"grund", "kein_token"}, {"lauf", lauf}};
}

Json anmelde_satz(const std::string& grund) {
  return Json{{"data", leere_daten()}, {"demo", false}, {"error", true}, {"grund", grund}};
}

std::optional<std::string> antwort_verfallen(const Seite& s, Laeufe& l, const std::string& periode,
                                             const Json& satz) {
  if (!satz.is_object() || !satz.contains("lauf")) return std::nullopt;
  const long long lauf = json_wert::als_ganzzahl(satz["lauf"]).value_or(0);
  if (periode != s.periode) {
    return fmt::format("{}: Antwort {} verfallen, die Seite steht auf {}", periode, lauf, s.periode);
  }
  if (json_wert::wahr(satz.value("error", Json(false)))) {
    std::optional<long long> laufend;
    {
      std::lock_guard lock(l.m);
      if (const auto it = l.lauf.find(periode); it != l.lauf.end()) laufend = it->second;
    }
    if (laufend != lauf) {
      return fmt::format("{}: Fehlschlag aus abgeloestem Abruf {} verworfen (laufend: {})", periode, lauf,
                         laufend ? std::to_string(*laufend) : "None");
    }
  }
  return std::nullopt;
}

std::string antwort_unlesbar(Seite& s, const std::string& periode, const std::string& art, const std::string& ort) {
  const bool hat = hat_daten(s, periode);
  s.loading = false;
  s.langsam = false;
  s.angefordert.erase(periode);
  ++s.fail_streak;
  s.error = !hat;
  s.error_grund = s.error ? "daten" : "";
  return fmt::format("{}: Antwort unlesbar ({} in {})", periode, art, ort.empty() ? "?" : ort);
}

std::string grund_von(const Json& satz) {
  const std::string g = satz.is_object() ? json_wert::text_oder_leer(satz.value("grund", Json(""))) : "";
  return g.empty() ? "server" : g;
}

void voruebergehend_fehlgeschlagen(Seite& s, const std::string& periode, const Json& satz) {
  ++s.fail_streak;
  const bool hat = hat_daten(s, periode);
  s.loading = false;
  s.langsam = false;
  const bool stand_schon = s.error;
  const bool gefragt = s.angefordert.erase(periode) > 0;
  s.error = !hat && (stand_schon || gefragt || s.fail_streak >= LB_FEHLER_SCHWELLE);
  s.error_grund = s.error ? grund_von(satz) : "";
}

void antwort_angenommen(Seite& s, const std::string& periode, const Json& satz) {
  s.fail_streak = 0;
  s.angefordert.erase(periode);
  s.loading = false;
  s.langsam = false;
  s.error = json_wert::wahr(satz.value("error", Json(false)));
  s.error_grund = s.error ? grund_von(satz) : "";
}

}  // namespace quorvel::fenster::lb_seite
