#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Days with speech for the streak: the moments of one recognised piece at
// which the user really spoke (at most one per local day), and one report
// per moment with the local day and the zone it was measured in, so the
// ranking service can place the day without knowing where the PC is.
namespace quorvel::serie_aktivitaet {

// "invalid_activity_time"
class UngueltigeZeit : public std::invalid_argument {
 public:
  UngueltigeZeit() : std::invalid_argument("invalid_activity_time") {}
};

struct Bericht {
  double activity_at = 0.0;
  std::string day;      // local "YYYY-MM-DD"
  int zeit_offset = 0;  // local UTC offset in whole minutes at that time
  std::string zeit_zone;  // empty: not known
};

// A finite number (texts of one included, booleans not), else none.
std::optional<double> _number(const nlohmann::ordered_json& wert);

// Throws UngueltigeZeit unless `zeitpunkt` reads as a finite number above 0.
Bericht activity_report(const nlohmann::ordered_json& zeitpunkt);
inline Bericht activity_report(double zeitpunkt) { return activity_report(nlohmann::ordered_json(zeitpunkt)); }

// The time points of one recognised piece, ascending, at most one per local
// day. `probe` is a map with "ton_bloecke" and "block_s" (or null),
// `segments` a list of maps with "start", "end" and "text" (or null).
std::vector<double> activity_points(const nlohmann::ordered_json& start, const nlohmann::ordered_json& text,
                                    const nlohmann::ordered_json& probe = nullptr,
                                    const nlohmann::ordered_json& segments = nullptr,
                                    const nlohmann::ordered_json& offset = 0.0);

// The PC's zone as an IANA name: TZ when it names one, else the Windows zone
// setting through the built-in table; none when it cannot be told or
// daylight saving is switched off.
std::optional<std::string> local_zone();
// The same, "UTC" when none.
std::string zeitzone();

nlohmann::ordered_json als_json(const Bericht& bericht);

}  // namespace quorvel::serie_aktivitaet
