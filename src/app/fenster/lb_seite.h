#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/fenster/rangliste_abruf.h"

// The leaderboard page's loading: the chosen period, the loading, slow and
// error states, the fetch marks and run numbers that tell a superseded
// answer, and the records a fetch hands to the page. Qt-free: the bridge
// brings the timers, the workers and the log.
namespace quorvel::fenster::lb_seite {

using Json = nlohmann::ordered_json;

inline constexpr int LB_LANGSAM_MS = 2500;
inline constexpr int LB_GEDULD_MS = 15000;
inline constexpr int LB_FEHLER_SCHWELLE = 3;
inline constexpr int LB_POLL_MS = 300000;

// A page key ("gesamt", "tag", "woche", "monat"); any other becomes "woche".
std::string periode_gueltig(std::string_view periode);
// Its service period ("total", "day", "week", "month"); "week" otherwise.
std::string dienst_periode(std::string_view periode);

// Fetch marks and run numbers, shared by the page and its workers.
struct Laeufe {
  std::mutex m;
  std::set<std::string> inflight;
  std::map<std::string, long long> lauf;
};

// Page state; touched on the bridge's thread only.
struct Seite {
  std::string periode = "woche";
  Json rows = Json::array();
  std::string rows_periode = "woche";
  bool loading = false;
  bool langsam = false;
  bool error = false;
  std::string error_grund;
  int fail_streak = 0;
  std::set<std::string> angefordert;
  std::string geduld_periode;
};

// Figures of `periode` stand on the page.
bool hat_daten(const Seite& s, const std::string& periode);

// Choosing a period (also the shown one again, the retry): loading starts.
// True when the setting `lb_period` is to be written (the period changed;
// the failure count starts again then).
bool waehlen(Seite& s, std::string_view periode);

// A new run for `periode`; none while one is in flight.
std::optional<long long> abruf_beginnen(Laeufe& l, const std::string& periode);
// The worker's last step: frees the mark unless a later run took it.
void abruf_beenden(Laeufe& l, const std::string& periode, long long lauf);

// The slow note: true when it was set (loading still runs).
bool dauert_laenger(Seite& s);
// The give-up time: frees the hanging run's mark and supersedes it; the log
// text, or none when no loading ran.
std::optional<std::string> geduld_abgelaufen(Seite& s, Laeufe& l);

// The record a fetch hands to the page, and its log text.
std::pair<Json, std::string> ergebnis_satz(const std::string& periode, const leaderboard::Ergebnis& ergebnis,
                                           const rangliste::Notiz& notiz, long long lauf, double gefragt);
// The record of a failed worker ("kein_token").
Json abbruch_satz(long long lauf);
// The record the sign-in gate gives at once (no run).
Json anmelde_satz(const std::string& grund);

// A record that no longer applies: the log text, or none when it applies.
std::optional<std::string> antwort_verfallen(const Seite& s, Laeufe& l, const std::string& periode,
                                             const Json& satz);
// An answer that could not be applied: loading ends; the log text.
std::string antwort_unlesbar(Seite& s, const std::string& periode, const std::string& art, const std::string& ort);

// A passing failure (network, time limit, throttling): loading ends; the
// error screen shows only when no figures of the period stand and the user
// asked for it, a screen already stands, or it failed three times in a row.
// Rows and the own block stay.
void voruebergehend_fehlgeschlagen(Seite& s, const std::string& periode, const Json& satz);
// The page state of an answer that replaces the rows (a success, or a
// failure that is not passing, such as a sign-in refusal).
void antwort_angenommen(Seite& s, const std::string& periode, const Json& satz);
// "server" when the record names no reason.
std::string grund_von(const Json& satz);

}  // namespace quorvel::fenster::lb_seite
