#pragma once

#include <nlohmann/json.hpp>

// The weekly budget of changes of the public leaderboard name. Qt-free.
namespace quorvel::fenster::rangname {

using Json = nlohmann::ordered_json;

inline constexpr int HANDLE_LIMIT = 50;
inline constexpr double FENSTER_S = 604800.0;
inline constexpr double TAG_S = 86400.0;
// How many characters of a standard name the automatic join sends.
inline constexpr std::size_t SENDE_LAENGE = 20;

struct Budget {
  bool can = true;
  int remaining = HANDLE_LIMIT;
  int limit = HANDLE_LIMIT;
  // With nothing left: whole days until the oldest counted change leaves
  // the window, at least 1; else 0.
  int reset_days = 0;
};
// Counted are the numbers among `stempel` with 0 <= now - stamp < window.
Budget budget(const Json& stempel, double jetzt);
// The counted stamps and `jetzt`: what a recorded change stores.
Json aufzeichnen(const Json& stempel, double jetzt);

}  // namespace quorvel::fenster::rangname
