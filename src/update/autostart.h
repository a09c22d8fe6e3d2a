#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The program's one way of starting with Windows: a text value under the
// current user's Run key. Every change is read back and judged as Windows
// will see it at the next logon; the answer is a record, never an assumed
// success. The Task Manager's switch for the entry is the user's decision:
// read and reported, never written.
namespace quorvel::autostart {

inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* APPROVED_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// Run values of the former product; removed when they belong to the program.
inline constexpr const char* LEGACY_RUN_NAMES[] = {"Ostrivan"};

inline constexpr std::string_view GRUND_OK = "";
inline constexpr std::string_view GRUND_KEIN_ZIEL = "kein_ziel";
inline constexpr std::string_view GRUND_NICHT_GESETZT = "nicht_gesetzt";
inline constexpr std::string_view GRUND_ZIEL_FEHLT = "ziel_fehlt";
inline constexpr std::string_view GRUND_FALSCHER_PFAD = "falscher_pfad";
inline constexpr std::string_view GRUND_ABGESCHALTET = "abgeschaltet";
inline constexpr std::string_view GRUND_STEHT_NOCH = "steht_noch";
inline constexpr std::string_view GRUND_SCHREIBFEHLER = "schreibfehler";

// The file name of the branded development executable.
inline constexpr const char* MARKEN_EXE_NAME = "Quorvel-Live.exe";
// The program a development run builds, below the project folder.
inline constexpr const char* ENTWICKLUNGS_STARTER = "build/bin/Quorvel-Daza";

// Nothing startable exists that could be entered.
class AutostartZielFehlt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The complete actual state of the autostart entry.
struct Befund {
  bool soll = false;
  bool steht = false;
  std::string wert;
  std::optional<std::filesystem::path> ziel;
  bool ziel_da = false;
  std::string soll_wert;
  bool abgeschaltet = false;
  bool stimmt = false;
  std::string grund = std::string(GRUND_OK);
  std::string detail;

  // The fixed log line; a maintenance check reads it back.
  std::string zeile() const;
  explicit operator bool() const { return stimmt; }
};

// The actual state against the wish `soll`. Reads, writes nothing, never
// raises.
Befund pruefe(bool soll = true);

// Switch on (write, read back) and off (delete, read back).
Befund enable();
Befund disable();

// Brings the entry in line with the wish in both directions. Only an
// unexpected error while forming the wanted command line escapes.
Befund abgleichen(bool soll);

// For the uninstall: removes the Run value, the Task Manager's entry for it
// and the older ways, without needing the program's executable. Never
// raises; the record tells what still stands.
Befund aufraeumen();

// Whether the program really starts at the next logon (the check with the
// wish on); writes nothing. `is_enabled` is its older name.
bool ist_aktiv();
bool is_enabled();

// Older name of abgleichen, with the same record.
Befund apply(bool enabled);

// One sentence a user understands for a record; empty when it is right.
std::string klartext(const Befund& b);

// A command line split as Windows splits a Run value at logon.
std::vector<std::string> zerlege(std::string_view wert);

// The parts of the command line the entry wants (the stub or the current
// version's executable; the window-less starter in a development run);
// raises AutostartZielFehlt when nothing startable exists. Other menus
// that start the program use the same choice.
std::vector<std::filesystem::path> soll_teile();

// The path of the running program as the system reports it.
std::filesystem::path eigene_exe();

// Test seam: asked in place of the system for the running program's path
// (empty: the system again); may raise to stand in for a failing system.
void set_eigene_exe_fuer_tests(std::function<std::filesystem::path()> exe);

}  // namespace quorvel::autostart
