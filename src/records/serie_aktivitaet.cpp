#include "records/serie_aktivitaet.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace quorvel::serie_aktivitaet {

std::string zeitzone() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string name(*tz == ':' ? tz + 1 : tz);
    if (!name.empty() && name.front() != '/') return name;
  }
  if (std::ifstream datei("/etc/timezone"); datei) {
    std::string name;
    if (std::getline(datei, name) && !name.empty()) return name;
  }
  std::error_code fehler;
  const auto ziel = std::filesystem::read_symlink("/etc/localtime", fehler).string();
  if (const auto stelle = ziel.find("zoneinfo/"); !fehler && stelle != std::string::npos) {
    return ziel.substr(stelle + 9);
  }
  return "UTC";
}

Bericht activity_report(double zeitpunkt) {
  if (!std::isfinite(zeitpunkt) || zeitpunkt <= 0) throw UngueltigeZeit();
  const auto t = static_cast<std::time_t>(zeitpunkt);
  std::tm teile{};
  if (!::localtime_r(&t, &teile)) throw UngueltigeZeit();
  char tag[16];
  std::strftime(tag, sizeof tag, "%Y-%m-%d", &teile);
  return {zeitpunkt, tag, static_cast<int>(teile.tm_gmtoff / 60), zeitzone()};
}

nlohmann::ordered_json als_json(const Bericht& bericht) {
  return {{"activity_at", bericht.activity_at},
          {"day", bericht.day},
          {"zeit_offset", bericht.zeit_offset},
          {"zeit_zone", bericht.zeit_zone}};
}

}  // namespace quorvel::serie_aktivitaet
