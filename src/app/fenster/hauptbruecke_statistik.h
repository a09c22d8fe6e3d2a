#pragma once

#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/fenster/statistik_regeln.h"
#include "app/verdrahtung/zeitgeber.h"

// The main bridge's statistics state: the figures the refresh writes, the
// running dictation's tally and the buddy's place in its lines.
namespace quorvel::fenster {

struct StatistikFelder {
  long long words_today = 0;
  long long dictates_today = 0;
  long long streak_days = 0;
  long long minutes_saved = 0;
  int level = 1;
  int xp_percent = 0;
  long long xp_into = 0;
  long long xp_span = WORDS_PER_LEVEL;
  QString words_delta_text;
  bool words_delta_negative = false;
  QVariantList last_dictates;
  QVariantList history_items;
  QVariantList abzeichen_liste;
  // The user dictionary as last loaded, the badges' input.
  std::optional<nlohmann::ordered_json> woerterbuch_stand;
  // Local date of the last refresh ("%Y-%m-%d"); empty before the first.
  std::string calendar_day;
  std::unique_ptr<verdrahtung::Takt> calendar_timer;
  // Words booked in this run at the last refresh.
  long long lb_heute_gebucht = 0;
  // The running dictation and the live figure last announced.
  DiktatLauf lauf;
  long long lb_you_words_gemeldet = -1;
  // Per period the service's figure the live count builds on.
  struct Basis {
    long long woerter = 0;
    std::string konto;
    std::string fenster;
    double zeit = 0.0;
  };
  std::map<std::string, Basis> lb_basis;
  // Time of the previous buddy line (none before the first) and the last tip.
  std::optional<double> buddy_last_seen;
  int buddy_tip_idx = 0;
  QString buddy_message;
};

}  // namespace quorvel::fenster
