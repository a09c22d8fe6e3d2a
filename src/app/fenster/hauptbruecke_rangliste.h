#pragma once

#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "app/fenster/lb_seite.h"
#include "records/leaderboard.h"

// The main bridge's ranking access: the clock its waits run on and, for
// tests, the token and the ranking request (the account client's and the
// ranking client's when unset).
namespace quorvel::zeitgeber {
class Takt;
}  // namespace quorvel::zeitgeber


namespace quorvel::fenster {

struct RanglisteFelder {
  std::shared_ptr<platform::Clock> uhr = platform::system_clock();
  std::function<std::string()> token;
  std::function<leaderboard::Ergebnis(const std::string& api, const std::string& token, double timeout)> abrufen;
};

// The start page's ranking tile: the week fetch's marks and the values the
// tile shows. The in-flight mark is shared with the fetch's worker, which
// holds nothing else of the bridge.
struct StartkachelFelder {
  std::shared_ptr<std::atomic<bool>> home_inflight = std::make_shared<std::atomic<bool>>(false);
  std::optional<double> last_rank_fetch;
  long long rank_week = 0;
  long long rank_field = 0;
  long long rank_percentile = 0;
  long long rank_delta = 0;
  bool rank_delta_available = false;
  QVariantList podium;
  nlohmann::ordered_json lb_ahead = nlohmann::ordered_json::object();
  std::optional<long long> home_gap_you;
  std::string you_handle;
  QString you_line;
  double home_last_fetch = 0.0;
  bool is_demo = false;
  nlohmann::ordered_json duell_werte = nlohmann::ordered_json::object();
};

// The leaderboard page: its loading state (the run marks shared with the
// fetch workers), the patience and refresh timers, and what the last
// applied answer gave: the own block, podium, ahead records per period and
// the gaps measured against the user.
struct LbSeiteFelder {
  lb_seite::Seite seite;
  std::shared_ptr<lb_seite::Laeufe> laeufe = std::make_shared<lb_seite::Laeufe>();
  std::shared_ptr<zeitgeber::Takt> langsam_timer;
  std::shared_ptr<zeitgeber::Takt> geduld_timer;
  std::shared_ptr<zeitgeber::Takt> poll_timer;
  bool periode_gelesen = false;
  nlohmann::ordered_json you = nlohmann::ordered_json::object();
  QVariantList podium;
  nlohmann::ordered_json ahead_page = nlohmann::ordered_json::object();
  double last_fetch = 0.0;
  long long gap_ahead = 0;
  long long gap_behind = 0;
  long long gap_top = 0;
  long long gap_you = 0;
  std::string gap_periode;
};

}  // namespace quorvel::fenster
