#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "records/leaderboard.h"

namespace quorvel::zeitgeber {
class Takt;
}  // namespace quorvel::zeitgeber


namespace quorvel::fenster {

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
  std::shared_ptr<zeitgeber::Takt> duell_takt;
  // For tests: the battle request (the ranking client's when unset) and the
  // notice that onboarding is finished (the account client's when unset).
  std::function<leaderboard::Ergebnis(const std::string& token, double timeout)> abrufen;
  std::function<bool()> onboarded_melden;
  // The opponent search: the text as last typed, the pending quiet-time
  // timer, the hits of the last applied answer and whether one is asked.
  std::string such_query;
  std::shared_ptr<zeitgeber::Takt> such_timer;
  nlohmann::ordered_json such_treffer = nlohmann::ordered_json::array();
  bool such_laeuft = false;
  // Incoming challenges whose overview hint was dismissed in this run.
  std::set<std::string> weggeklickt;
  // For tests: the search and the writing actions ("suche", "anfrage",
  // "antwort", "zurueck", "aufgeben", "findbar") with their arguments (the
  // ranking client's when unset).
  std::function<leaderboard::Ergebnis(const std::string& art, const nlohmann::ordered_json& args,
                                      const std::string& token, double timeout)>
      aufruf;
};

}  // namespace quorvel::fenster
