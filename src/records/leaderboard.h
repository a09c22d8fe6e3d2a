#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// The ranking service's routes on the account server: word reports, days
// with speech, the ranking, the public profile and the weekly battles. Only
// counts, days, times, identifiers, display names and search prefixes leave
// the machine, never dictated text. Stateless; every call blocks its worker
// thread and never raises for a refusal or a missing answer.
namespace quorvel::leaderboard {

using Json = nlohmann::ordered_json;

inline constexpr const char* _UA = "Quorvel-Desktop";
// `timeout` bounds the connection and every wait for data (a server that
// drips its answer is given up); the whole exchange is capped at this many
// times `timeout`.
inline constexpr double GESAMT_FAKTOR = 5.0;

// The rate-limit marker: the service answered 429.
struct RateLimited {
  bool operator==(const RateLimited&) const = default;
};
inline constexpr RateLimited RATE_LIMITED{};

// No value (nothing sent, refused, or no answer), the decoded answer, or the
// rate-limit marker.
using Ergebnis = std::variant<std::monostate, Json, RateLimited>;

struct Meldung {
  long long seq = 0;
  long long words = 0;
  std::string access_token{};
  double timeout = 6.0;
  bool nachtrag = false;
  std::optional<std::string> report_id{};
  // Any of `day`, `activity_at`, `zeit_offset`, `activity_days`, `zeit_zone`.
  Json aktivitaet = Json::object();
  std::optional<double> dictated_at{};
};

// The user's calendar day today in the local zone, "%Y-%m-%d".
std::string heutiger_tag();

// POST /leaderboard/ingest. The answer holds `ok`, `verworfen`, `hinzu`,
// `fehler` ("HTTP " and the status, "rechtsstand" or the kind of failure)
// and, from the server, `capped`, `gewuenscht`, `gebucht_grund`, `stats`.
// `verworfen` is true for a report the service counted before (200 with
// `deduped`) and for one it refuses for good (a 4xx other than 401, 408, 429
// and the legal code), so the ledger stops sending it. While the
// legal-terms lock is set nothing is sent and `rechtsstand` is true.
Json ingest(const Meldung& meldung);

// POST /leaderboard/activity; true only when the service answered 200 with
// `ok` true. Nothing is sent without a token or while the lock is set.
bool sync_activity(const Json& punkte, const std::string& access_token, double timeout = 6.0,
                   const std::optional<std::string>& zeit_zone = std::nullopt,
                   const std::optional<int>& zeit_offset = std::nullopt);

// GET /leaderboard for one of "day", "week", "month", "total" and the local day.
Ergebnis fetch(std::string_view period = "week", std::string_view access_token = {}, double timeout = 6.0);

// POST /profile as set_profile, with the server's reason code of a refusal
// ("handle_taken", "handle_limit", ...; empty on success or without one).
struct ProfilAntwort {
  bool ok = false;
  std::string text;
  std::string code;
};
ProfilAntwort profil_setzen(const std::string& handle, const std::string& country, const Json& opt_in,
                            const std::string& access_token, double timeout = 6.0,
                            std::optional<bool> battle_opt_in = std::nullopt);

// POST /profile: (success, the user's sentence; empty on success).
std::pair<bool, std::string> set_profile(const std::string& handle, const std::string& country, const Json& opt_in,
                                         const std::string& access_token, double timeout = 6.0,
                                         std::optional<bool> battle_opt_in = std::nullopt);

// The weekly battles. A refused search or action gives the map {"fehler":
// code} (or "http_" and the status).
Ergebnis battle_fetch(std::string_view access_token = {}, double timeout = 6.0);
Ergebnis battle_suche(std::string_view q, std::string_view access_token, double timeout = 6.0);
Ergebnis battle_anfrage(const std::string& name, const std::string& dauer, std::string_view access_token,
                        double timeout = 6.0);
Ergebnis battle_antwort(const Json& anfrage_id, const Json& ja, std::string_view access_token, double timeout = 6.0);
Ergebnis battle_zurueck(const Json& anfrage_id, std::string_view access_token, double timeout = 6.0);
Ergebnis battle_aufgeben(std::string_view access_token, double timeout = 6.0);

// A refusal's error body (an object, else empty) and its trimmed `code`;
// reports the refusal to the legal-terms lock.
std::pair<Json, std::string> _antwort_code(long status, const std::string& body);
Json _battle_fehlerkoerper(long status, const std::string& body);
// `q=` and the text form-encoded (UTF-8 percent encoding, a blank as "+").
std::string _formular(std::string_view text);

// The account server's address; empty restores the build's (tests point it
// at a local peer).
void setze_server(std::string basis);

}  // namespace quorvel::leaderboard
