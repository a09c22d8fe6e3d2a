#pragma once

#include <nlohmann/json.hpp>

#include <optional>

// The leaderboard page's targets: how many words lie between each row and
// the user, what it takes to pass the place ahead and the top ten, the lead
// over the pursuer, and when a backlog of unbooked words is reported.
// Qt-free.
namespace quorvel::fenster::lb_seite {

inline constexpr long long VERFOLGER_ZIEL = 10;
inline constexpr long long RUECKSTAND_SCHWELLE = 25;
inline constexpr double RUECKSTAND_ABSTAND_S = 120.0;

struct Abstaende {
  long long ahead = 0;
  long long behind = 0;
  long long top = 0;
  bool operator==(const Abstaende&) const = default;
};

// Writes each row's `gap` (its words minus the user's; 0 on the user's own
// row) and returns the three gaps. The service's ahead record, when given
// and not empty, decides the gap ahead, so page and buddy agree. Raises
// for a row without numeric `words` or `rank`.
Abstaende verfolger_abstaende(nlohmann::ordered_json& rows, long long you_words,
                              const nlohmann::ordered_json& server_ahead = nullptr);

// Whether a backlog of `fehlend` words is reported now: only for "gesamt",
// signed in, at least 25 words, 120 s after the last report (`zuletzt`
// none before the first).
bool rueckstand_melden(const std::string& periode, bool angemeldet, long long fehlend, double jetzt,
                       std::optional<double> zuletzt);

}  // namespace quorvel::fenster::lb_seite
