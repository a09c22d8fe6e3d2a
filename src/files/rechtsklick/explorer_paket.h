#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/rechtsklick/menue_plan.h"
#include "files/rechtsklick/registrierung.h"

// The program's side of the Windows 11 main-menu entry: the handler library
// in its sparse package reads explorer_befehl.ini beside itself at every
// opening of the menu; this writes that file from the menu plan, places the
// shipped handler library, hides the entry and removes the package at
// uninstall. The package itself is never registered here.
namespace quorvel::rechtsklick::explorer_paket {

inline constexpr std::string_view PAKET_NAME = "Quorvel.Explorer";
inline constexpr std::string_view INI = "explorer_befehl.ini";
inline constexpr std::string_view DLL = "QuorvelExplorerBefehl.dll";
inline constexpr std::string_view UNTERORDNER = "explorer";
inline constexpr std::string_view REPO =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";

// One line: "|" as "/", every run of white space one blank, none at the ends.
std::string sauber(std::string_view text);
std::string ini_text(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol,
                     std::string_view titel, std::string_view mehr, bool an = true);
// FF FE and UTF-16LE; an unchanged file is not rewritten. False on a file
// error (one warning).
bool ini_schreiben(const std::filesystem::path& ordner, std::string_view text);
// "neu", "gleich", "gesperrt" (the old one stays, no part file left), "fehlt".
std::string dll_bereitstellen(const std::optional<std::filesystem::path>& quelle, const std::filesystem::path& ordner);

// Where the package folder and the shipped library are: set by the program
// from its own executable (the packaged build only); none in a development
// run and until set.
struct Orte {
  std::function<std::optional<std::filesystem::path>()> ordner;
  std::function<std::optional<std::filesystem::path>()> dll;
};
void orte_setzen(Orte orte);
std::optional<std::filesystem::path> ordner_standard();
std::optional<std::filesystem::path> dll_mitgeliefert();
// The install root's "explorer" folder for the running executable `exe`:
// the parent of a "current" folder, else the executable's folder.
std::filesystem::path ordner_fuer(const std::filesystem::path& exe);

bool bereitstellen(const menue_plan::Plan& plan, std::string_view basis, std::string_view symbol, std::string_view titel,
                   std::string_view mehr, bool an = true, const std::optional<std::filesystem::path>& ordner = std::nullopt,
                   const std::optional<std::filesystem::path>& dll = std::nullopt) noexcept;
// Sets an=0 in an existing INI; false without one or on any error.
bool ausschalten(const std::optional<std::filesystem::path>& ordner = std::nullopt) noexcept;
bool registriert(Registrierung* reg = nullptr) noexcept;

struct Lauf {
  std::optional<int> exit_code;  // none: did not start, failed or ran out of time
};
using Ausfuehren = std::function<Lauf(const std::vector<std::string>& argv, double frist_s)>;
// "nicht_da", "entfernt" or "fehler". Without a runner of its own it refuses
// a test run (raises) and otherwise has nothing to run on this system.
std::string entfernen(const Ausfuehren& ausfuehren = {}, double frist_s = 15.0, Registrierung* reg = nullptr);

}  // namespace quorvel::rechtsklick::explorer_paket
