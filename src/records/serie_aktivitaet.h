#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// Days with speech for the streak: one report per time stamp, with the local
// day and the zone it was measured in, so the ranking service can place the
// day without knowing where the PC is.
namespace quorvel::serie_aktivitaet {

// "invalid_activity_time"
class UngueltigeZeit : public std::invalid_argument {
 public:
  UngueltigeZeit() : std::invalid_argument("invalid_activity_time") {}
};

struct Bericht {
  double activity_at = 0.0;
  std::string day;      // local "YYYY-MM-DD"
  int zeit_offset = 0;  // local UTC offset in minutes at that time
  std::string zeit_zone;
};

// Throws UngueltigeZeit unless `zeitpunkt` (seconds since the epoch) is a
// finite number above 0.
Bericht activity_report(double zeitpunkt);

// The PC's zone as an IANA name ("UTC" when it cannot be told).
std::string zeitzone();

nlohmann::ordered_json als_json(const Bericht& bericht);

}  // namespace quorvel::serie_aktivitaet
