#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "records/leaderboard.h"

namespace quorvel::start {

class Takt;

// The weekly battle on the main bridge: the last answer and when it came,
// the fetch's marks, the page's visibility, the legal state last told to
// the pages and the duel tile's timer. Interface thread, except the
// in-flight mark, which the fetch's worker shares and clears.
struct BattleFelder {
  nlohmann::ordered_json battle = nlohmann::ordered_json::object();
  double stand = 0.0;
  std::shared_ptr<std::atomic<bool>> inflight = std::make_shared<std::atomic<bool>>(false);
  double last_fetch = 0.0;
  bool page_open = false;
  std::string recht_zuletzt;
  std::string fehler;
  std::optional<double> onb_nachgeholt_t;
  std::shared_ptr<Takt> duell_takt;
  // For tests: the battle request (the ranking client's when unset) and the
  // notice that onboarding is finished (the account client's when unset).
  std::function<leaderboard::Ergebnis(const std::string& token, double timeout)> abrufen;
  std::function<bool()> onboarded_melden;
};

}  // namespace quorvel::start
