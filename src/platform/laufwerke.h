#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The drives a folder picker offers, shaped like GetLogicalDrives,
// GetDriveTypeW and the label of GetVolumeInformationW. Listing never
// touches a medium; only the label query may, and it may hang (a sleeping
// network share, an empty card slot), so callers ask it on a thread of
// their own. Here the drives are the mounted file systems of
// /proc/self/mountinfo, named by their mount point; tests install a
// simulated set of lettered drives.
namespace quorvel::platform::laufwerke {

inline constexpr unsigned DRIVE_UNKNOWN = 0;
inline constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
inline constexpr unsigned DRIVE_REMOVABLE = 2;
inline constexpr unsigned DRIVE_FIXED = 3;
inline constexpr unsigned DRIVE_REMOTE = 4;
inline constexpr unsigned DRIVE_CDROM = 5;
inline constexpr unsigned DRIVE_RAMDISK = 6;

struct Laufwerk {
  std::string text;    // "C:", or the mount point here
  std::string wurzel;  // "C:\\", or the mount point here
  unsigned typ = DRIVE_UNKNOWN;
};

// Every drive in letter order (mount order here), with its kind.
std::vector<Laufwerk> auflisten();
// The kind of the drive whose root is `wurzel`; DRIVE_NO_ROOT_DIR for none.
unsigned typ(std::string_view wurzel);
// The volume's label ("" for a volume without one); none when the volume
// cannot be queried. May block.
std::optional<std::string> bezeichnung(std::string_view wurzel);

// One line of /proc/self/mountinfo as a drive, or none for a file system
// that is no place for files (proc, sysfs, cgroup, ...).
std::optional<Laufwerk> aus_mountinfo(std::string_view zeile);

struct SimLaufwerk {
  char buchstabe = 'C';
  unsigned typ = DRIVE_FIXED;
  std::optional<std::string> name = "";  // none: the query fails
  bool haengt = false;                   // the label query waits for sim_loslassen
};
// Simulated lettered drives; none returns to this system's drives.
void simulieren(std::optional<std::vector<SimLaufwerk>> laufwerke);
// Lets every hanging simulated label query return.
void sim_loslassen();
// How many label queries the simulation answered or holds, by drive text.
int sim_abfragen(std::string_view text);

}  // namespace quorvel::platform::laufwerke
