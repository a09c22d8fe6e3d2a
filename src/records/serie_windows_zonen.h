#pragma once

#include <map>
#include <string>

// The Windows time-zone key names (the registry's TimeZoneKeyName) and the
// IANA zone each stands for by default: the CLDR table windowsZones, rows of
// the territory "001", built into the program.
namespace quorvel::serie_windows_zonen {

const std::map<std::string, std::string>& WINDOWS_ZONES();

}  // namespace quorvel::serie_windows_zonen
