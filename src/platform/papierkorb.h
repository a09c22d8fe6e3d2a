#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The recycle bin, shaped like the three Windows calls that decide and do a
// move into it: GetDriveTypeW, GetVolumeNameForVolumeMountPointW and
// SHFileOperationW with FO_DELETE and FOF_ALLOWUNDO. Here the bin is the
// desktop's trash (freedesktop: "files/" and ".trashinfo", in the user's
// trash when the path lies on the same file system, else in the volume's
// ".Trash-<uid>"). Where no trash can take a path the move is refused with a
// code; nothing is ever deleted for good. Tests install a simulated bin.
namespace quorvel::platform::papierkorb {

inline constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
inline constexpr unsigned DRIVE_REMOVABLE = 2;
inline constexpr unsigned DRIVE_FIXED = 3;
inline constexpr unsigned DRIVE_REMOTE = 4;

// The kind of drive `pfad` lies on.
unsigned drive_type(const std::filesystem::path& pfad);
// The name of the volume `pfad` lies on ("\\?\Volume{...}\"), or none.
std::optional<std::string> volume_name(const std::filesystem::path& pfad);

struct Ergebnis {
  int code = 0;             // 0: the path went into the bin
  bool abgebrochen = false;  // fAnyOperationsAborted
};
// Moves a file or a whole folder into the bin, silently.
Ergebnis verschieben(const std::filesystem::path& pfad);

// A simulated bin for tests: the answers of the drive and volume calls and
// of the move, which puts the path into `ablage` (or leaves it where it is
// when `code` is not 0).
struct Simulation {
  unsigned drive_type = DRIVE_FIXED;
  std::optional<std::string> volume = "\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";
  int code = 0;
  bool abgebrochen = false;
  bool bleibt_liegen = false;  // success reported, yet the path stays
  // Held open by another program: refused with ERROR_SHARING_VIOLATION.
  std::vector<std::filesystem::path> offen;
  std::filesystem::path ablage;
};
void simulieren(std::optional<Simulation> simulation);

}  // namespace quorvel::platform::papierkorb
