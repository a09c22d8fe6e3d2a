#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "records/leaderboard.h"

// How the main bridge asks the ranking service: the sign-in situation, the
// access token under a deadline, and one patient fetch cycle of a few
// attempts within a total time limit. Qt-free; blocks, so it runs on the
// bridge's workers only.
namespace quorvel::fenster::rangliste {

inline constexpr int LB_VERSUCHE = 3;
inline constexpr const char* LB_ANMELDEGRUENDE[] = {"abgelehnt", "nologin"};
inline constexpr double LB_ABRUF_FRIST_S = 12.0;
inline constexpr double LB_TOKEN_FRIST_S = 6.5;

// Empty (may fetch), "abgelehnt" (the server ended the session) or
// "nologin". The rejection is asked first: a rejected session also reads as
// signed out, and the user should learn that the account still exists.
std::string anmeldelage(bool sitzung_verworfen, bool angemeldet);

struct TokenErgebnis {
  std::string token;
  std::string grund;  // "", "kein_token", "abgelehnt", "nologin"
  bool aus = false;   // the cycle must not try again
  bool operator==(const TokenErgebnis&) const = default;
};

// Why a cycle ended and how many requests it really sent; a record that is
// passed again keeps counting.
struct Notiz {
  std::string grund;
  long long netz = 0;
};

struct Zugang {
  std::shared_ptr<platform::Clock> uhr = platform::system_clock();
  // The sign-in situation as above; no network.
  std::function<std::string()> anmeldelage;
  // A fresh access token ("" when none); may block behind the account
  // client's renewal without a limit. Throwing is a defect, not an outage.
  std::function<std::string()> token;
  // Runs a job on a worker of its own; false when none may start.
  std::function<bool(std::function<void()>)> starten;
  // The ranking client's fetch for a period, token and time limit.
  std::function<leaderboard::Ergebnis(const std::string& api, const std::string& token, double timeout)> abrufen;
};

// The token within the smaller of `rest_s` and 6.5 s (at least 0.1 s). A
// worker still busy then is left to itself: its late token is dropped.
TokenErgebnis token_holen(const Zugang& zugang, double rest_s);

// Up to three attempts, each with a token of its own, within 12 s: the
// answer (a non-empty object), the rate-limit marker at once (never
// retried), or nothing; `notiz` says why.
leaderboard::Ergebnis hole_mit_geduld(const Zugang& zugang, const std::string& api, Notiz& notiz);

// One ranking line: "[----] ", the local time "%H:%M:%S.mmm", " rangliste: "
// and the text (period, outcome and counts only, never names or tokens).
std::string lb_zeile(const std::string& text, std::chrono::system_clock::time_point wann);
// Appends it to the program log behind the redaction; never fails.
void lb_log(const std::string& text) noexcept;

}  // namespace quorvel::fenster::rangliste
