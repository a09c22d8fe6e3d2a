#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One folder's entries with their data, shaped like FindFirstFileW and
// FindNextFileW: attribute bits, size and last-write time per entry, a
// link's data being its target's, and a failure of the folder itself as a
// Windows error code. Here a name beginning with a dot carries the hidden
// bit, as the desktop shows it. Tests install simulated folders that fail
// with a code or hang until released.
namespace quorvel::platform::verzeichnis {

inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

inline constexpr unsigned ERROR_FILE_NOT_FOUND = 2;
inline constexpr unsigned ERROR_PATH_NOT_FOUND = 3;
inline constexpr unsigned ERROR_ACCESS_DENIED = 5;
inline constexpr unsigned ERROR_BAD_NETPATH = 53;
inline constexpr unsigned ERROR_NETNAME_DELETED = 64;
inline constexpr unsigned ERROR_BAD_NET_NAME = 67;
inline constexpr unsigned ERROR_DIRECTORY = 267;
inline constexpr unsigned ERROR_NO_NET_OR_BAD_PATH = 1203;
inline constexpr unsigned ERROR_NO_NETWORK = 1222;

struct Eintrag {
  std::string name;
  bool daten = true;  // false: its data could not be read (a dangling link)
  std::uint32_t attribute = 0;
  std::uint64_t groesse = 0;
  double geaendert = 0;  // seconds since 1970, UTC
};

struct Auflistung {
  std::vector<Eintrag> eintraege;  // never "." or ".."
  unsigned fehler = 0;             // 0, or the Windows code of the folder's failure
  std::string fehler_text;         // the system's words for it
  bool begrenzt = false;           // more entries than asked for were there
};

// At most `hoechstens` entries, in the order the system gives them.
Auflistung lesen(const std::string& ordner, std::size_t hoechstens);

struct SimOrdner {
  std::vector<Eintrag> eintraege;
  unsigned fehler = 0;
  bool haengt = false;  // waits for sim_loslassen
};
// Simulated folders by path; a path not in the map is read for real.
void simulieren(std::map<std::string, SimOrdner> ordner);
void sim_loslassen();

}  // namespace quorvel::platform::verzeichnis
