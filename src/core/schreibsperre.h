#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The write lock of test and measurement runs. It arms itself when the
// process starts, unless the process is the real application; armed, every
// write through the file helpers of `core` checks its target first and a
// target inside the user's real data folders is refused, so no test or
// measurement can change a real user's data. The real folders are taken as
// they were when the process started, before any test redirected them.
namespace quorvel::schreibsperre {

// Set to "1" by arming; a process that inherits it is always locked.
inline constexpr std::string_view UMGEBUNGSMARKE = "QUORVEL_SCHREIBSPERRE";
// A regular file of this name in or above the packaged program's folder
// makes it a trial installation under a private test root.
inline constexpr std::string_view TESTMARKE = ".quorvel-testordner";
// The real base folders, saved for child processes, whose own environment a
// test may already have redirected.
inline constexpr std::string_view GESICHERT_PRAEFIX = "QUORVEL_TEST_ECHTES_";
inline constexpr std::string_view IMPORT_GRUND = "Import von schreibsperre";

// A refused write. Deliberately not a file-system error: handlers of file
// errors let it pass.
class SperreVerletzt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arms the lock (harmless when already armed) and sets UMGEBUNGSMARKE, so
// children arm as well.
void scharf(std::string_view grund);
bool ist_scharf();

// Called by every writing file helper before it touches `target`; raises
// SperreVerletzt when armed and `target` lies in a real data folder. `weg`
// names the kind of write for the message.
void pruefen(const std::filesystem::path& target, std::string_view weg = {});

// The folders into which nothing may be written now (empty when unarmed).
std::vector<std::filesystem::path> geschuetzte();

// What the start decides on.
struct Prozess {
  bool geerbt = false;             // UMGEBUNGSMARKE was "1" at start
  bool verpackt = false;           // the packaged build
  bool testbuild = false;          // TESTMARKE found above the packaged program
  bool als_app_gestartet = false;  // started as this build's own program
};

// Whether the process counts as the real application (then nothing is armed).
bool darf_schreiben(const Prozess& prozess);

// The marker file `name` in `ordner` or a folder above it; empty when none.
// Only looks; never raises.
std::filesystem::path testmarke_ueber(const std::filesystem::path& ordner,
                                      std::string_view name = TESTMARKE);

// Where the real folders are found.
struct Quellen {
  // Base folders of this process's own start environment; empty for a
  // process that inherited the lock (its environment is a test's).
  std::vector<std::filesystem::path> start_basen;
  std::optional<std::filesystem::path> start_profil;
  // The user's home as the account database has it.
  std::optional<std::filesystem::path> konto_home;
  // GESICHERT_PRAEFIX variables: name and value.
  std::vector<std::pair<std::string, std::string>> gesichert;
};

// The program's folders below every base of `quellen`, without duplicates and
// without anything inside the temp areas (a run's throw-away folders).
std::vector<std::filesystem::path> echte_ordner(const Quellen& quellen);

}  // namespace quorvel::schreibsperre
