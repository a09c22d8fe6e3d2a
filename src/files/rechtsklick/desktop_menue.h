#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/rechtsklick/menue_plan.h"

// The right-click menu for this desktop's file managers: per format group
// one hidden application entry in <data home>/applications whose actions
// are the group's targets, so the managers that offer an application's
// actions on a file show the same cascade the plan describes.
namespace quorvel::rechtsklick::desktop_menue {

inline constexpr std::string_view PRAEFIX = "quorvel-umwandeln-";
inline constexpr std::string_view STAND_SCHLUESSEL = "X-Quorvel-Stand";

struct Ergebnis {
  int geschrieben = 0;  // files written anew
  int geloescht = 0;    // files of ours removed
  int fehler = 0;
  std::string grund;  // the first failure's code, e.g. "schreiben: Permission denied"
  std::set<std::string> formate;  // groups whose entry is in place afterwards
};

// What one group's entry holds: its fingerprint and the program its Exec
// line starts; none without the file.
struct DateiStand {
  std::string stand;
  std::string programm;
};
std::optional<DateiStand> datei_stand(const std::filesystem::path& data_home, const std::string& fmt);

// Extension (".mp3") to MIME type, from shared-mime-info's globs of the
// data folders (lower-case literal globs only); cached per process.
std::map<std::string, std::string> mime_typen();
void mime_typen_setzen(std::map<std::string, std::string> typen);  // tests

// One Exec argument in the entry's quoting (the value's backslashes doubled
// by the caller of `eintrag_text`).
std::string exec_argument(const std::string& arg);
// The whole entry for one group; `mimes` the types of its extensions.
std::string eintrag_text(const std::string& fmt, const std::vector<menue_plan::Eintrag>& eintraege,
                         const std::vector<std::string>& mimes, const std::vector<std::string>& teile,
                         const std::string& symbol, const std::string& titel, const std::string& stand);

// Writes what the plan asks (an unchanged file is not rewritten) and removes
// our files the plan no longer has. Never raises.
Ergebnis schreiben(const std::filesystem::path& data_home, const menue_plan::Plan& plan,
                   const std::vector<std::string>& teile, const std::string& symbol, const std::string& titel,
                   const std::string& stand) noexcept;
// Removes every file of ours. Never raises.
Ergebnis entfernen(const std::filesystem::path& data_home) noexcept;
// The fingerprints our files carry.
std::set<std::string> staende(const std::filesystem::path& data_home);
std::filesystem::path eintrag_pfad(const std::filesystem::path& data_home, const std::string& fmt);
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path data_home();

}  // namespace quorvel::rechtsklick::desktop_menue
