#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "records/leaderboard.h"

// The main bridge's ranking access: the clock its waits run on and, for
// tests, the token and the ranking request (the account client's and the
// ranking client's when unset).
namespace quorvel::start {

struct RanglisteFelder {
  std::shared_ptr<platform::Clock> uhr = platform::system_clock();
  std::function<std::string()> token;
  std::function<leaderboard::Ergebnis(const std::string& api, const std::string& token, double timeout)> abrufen;
};

}  // namespace quorvel::start
