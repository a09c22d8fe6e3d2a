#pragma once

#include <optional>
#include <QString>

// The main bridge's statistics state: the figures the refresh writes, the
// running dictation's tally and the buddy's place in its lines.
namespace quorvel::start {

struct StatistikFelder {
  long long words_today = 0;
  long long dictates_today = 0;
  long long streak_days = 0;
  long long minutes_saved = 0;
  int level = 1;
  // Time of the previous buddy line (none before the first) and the last tip.
  std::optional<double> buddy_last_seen;
  int buddy_tip_idx = 0;
  QString buddy_message;
};

}  // namespace quorvel::start
