#pragma once

#include <filesystem>
#include <string>

// This installation as the installer framework laid it out (the root with
// `Update.exe` and the version folder `current`), and its entry in the
// user's list of installed programs, which is kept quiet: the framework
// shows no box of its own after an uninstall started from that list.
namespace quorvel::deinstall {

class Registry;

inline constexpr const char* UNINSTALL_PREFIX = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The root of this installation ("" when the program does not run from a
// version folder `current` beside an `Update.exe`).
std::string eigene_wurzel(const std::filesystem::path& exe = {});
bool ist_installation(const std::filesystem::path& ordner);
// The package id from `current/sq.version`, or "".
std::string paket_kennung(const std::filesystem::path& wurzel);
// Makes the entry of this installation quiet; one of "still gestellt", "war
// schon still", "kein Eintrag", "keine Installation", "der Eintrag gehört
// einer anderen Installation" or "nicht möglich (<kind>)". Never raises.
// `registry`: the layer to use (the current user's registry when null).
std::string kasten_abstellen(const std::string& wurzel, Registry* registry = nullptr);
std::string kasten_abstellen();

}  // namespace quorvel::deinstall
