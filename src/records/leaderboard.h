#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The ranking service's two write paths on the account server: the word
// report of one delivery and the days with speech. Only numbers, days and
// the zone leave the machine, never text.
namespace quorvel::leaderboard {

using Json = nlohmann::ordered_json;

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

// POST /leaderboard/ingest. Never raises: the answer holds `ok`,
// `verworfen` (the report was booked before), `hinzu`, `fehler` ("HTTP "
// and the status, "rechtsstand" or an error type's name) and, from the
// server, `capped`, `gewuenscht`, `gebucht_grund`, `stats`. While the
// legal-terms lock is set nothing is sent and `rechtsstand` is true.
Json ingest(const Meldung& meldung);

// POST /leaderboard/activity with the occupied days only; true when the
// service accepted them. Never raises.
bool sync_activity(const Json& punkte, const std::string& access_token, double timeout = 6.0,
                   const std::optional<std::string>& zeit_zone = std::nullopt,
                   const std::optional<int>& zeit_offset = std::nullopt);

// The account server's address; empty restores the build's (tests point it
// at a local peer).
void setze_server(std::string basis);

}  // namespace quorvel::leaderboard
