#pragma once

#include <nlohmann/json.hpp>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "notes/sprachnotizen/typen.h"

// A note as the pages receive it: a record of plain values with exactly the
// keys id, titel, text, prio, erledigt, quelle, erstellt, ts, tage, uhr and
// lesbar, built on the job worker from the service's note.
// May include: the standard library, nlohmann/json and the notes types.
namespace quorvel::sprachnotizen_bruecke {

struct Zeitpunkt {
  long long ts = 0;     // Unix seconds
  long long tage = 9999;  // calendar days before today, never below 0
  std::string uhr;      // "HH:MM" on the local clock

  bool operator==(const Zeitpunkt&) const = default;
};

// An ISO 8601 time (date, optional time of day with or without seconds and
// fraction, optional "Z" or offset); with an offset converted to local time,
// without taken as local. Anything unreadable gives (0, 9999, "").
// `heute`: the moment "today" is taken from (now when none).
Zeitpunkt zeit(const std::string& iso, std::optional<std::time_t> heute = std::nullopt) noexcept;

// Raises std::invalid_argument for a level outside 1..3, which no stored
// note can have: the reading job then fails and the old list stays.
nlohmann::ordered_json notiz_als_dict(const sprachnotizen::typen::Notiz& n,
                                      std::optional<std::time_t> heute = std::nullopt);

// In place and stable: level ascending, creation text descending, id ascending.
void sortieren(std::vector<nlohmann::ordered_json>& liste);

}  // namespace quorvel::sprachnotizen_bruecke
