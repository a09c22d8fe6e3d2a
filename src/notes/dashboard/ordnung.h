#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The dashboard's order of the notes, the search, the visible list and the
// headings between its groups. A note record is the bridge's map of one note
// (`id`, `titel`, `text`, `prio`, `erledigt`, `erstellt`, ...); a list is a
// JSON array of them. Pure functions: no files, no clock, no state.
namespace quorvel::notiz_dashboard {

// The number the user sees for a stored level (clamped to 1..3): mirrored
// when three counts as the highest.
long long anzeige_prio(long long intern, bool drei_hoechste);
// The stored level of a clicked number; none for anything but 1..3.
std::optional<long long> intern_prio(const nlohmann::ordered_json& anzeige, bool drei_hoechste);

// The open notes that match every word of `suchtext`, then (when shown) the
// done ones, each group in dashboard order: level ascending, creation text
// descending, id ascending; stable. A level that is no integer raises
// std::invalid_argument.
nlohmann::ordered_json sichtbare(const nlohmann::ordered_json& liste, const std::string& suchtext = {},
                                 bool erledigte_zeigen = false);

// The heading above one visible note: its group ("1".."3" as displayed, or
// "erledigt") where a group begins, else empty; and how many headings stand
// down to it.
struct Kopf {
  std::string text;
  long long anzahl = 0;
  bool operator==(const Kopf&) const = default;
};
std::vector<Kopf> koepfe(const nlohmann::ordered_json& sicht, bool drei_hoechste);

// (open, done) over the whole list, whatever the page filters.
std::pair<long long, long long> zaehlen(const nlohmann::ordered_json& liste);

}  // namespace quorvel::notiz_dashboard
