#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/eingaenge/explorer_umwandeln/anfrage.h"
#include "files/eingaenge/explorer_umwandeln/lauf.h"
#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"

// The windowless conversion process the right-click menu starts: its command
// line, the list file, the settings it reads, the wait without a window, the
// probe report and the hard end.
namespace quorvel::eingaenge::explorer_umwandeln {

inline constexpr std::string_view ARG = "--umwandeln-nach";
inline constexpr std::string_view ARG_LISTE = "--liste";
inline constexpr std::string_view ARG_OHNE_FENSTER = "--ohne-fenster";
inline constexpr std::string_view ENV_BERICHT = "QUORVEL_UMWANDELN_BERICHT";
inline constexpr double NACHLAUF_S = 1.5;

// The notice window of the headless mode, where the build has one.
class Fenster {
 public:
  virtual ~Fenster() = default;
  // From any thread: the run changed.
  virtual void anstossen() = 0;
  // Blocks until the window is gone.
  virtual void ausfuehren() = 0;
};
using FensterBauer = std::function<std::unique_ptr<Fenster>(Lauf& lauf, Sammelstelle* st)>;

struct ProzessOptionen {
  FensterBauer fenster;  // none: this build has no notice window
  konverter::warteschlange::Umwandler umwandler;
  AbgabeOptionen abgabe;
  std::optional<std::filesystem::path> config;      // none: the program's config.json
  std::optional<std::filesystem::path> temp_ordner;  // none: the user's temporary folder
};

// The request of this command line: the target after ARG and every path,
// list files read in place; none without a valid target.
std::optional<Anfrage> argumente_lesen(const std::vector<std::string>& argv, const ProzessOptionen& opt = {});
// The paths of a list file; empty when it cannot be read or is no UTF-8
// text. Only this system's own list file in the temporary folder is deleted
// after reading.
std::vector<std::string> liste_lesen(const std::filesystem::path& pfad, const ProzessOptionen& opt = {});
// Whether `name` is the name of this system's own list file.
bool listen_name(std::string_view name);
// The settings map and the interface language; never fails.
std::pair<nlohmann::json, std::string> einstellungen(const ProzessOptionen& opt = {});

// Waits until the run is finished and, with a collector, no request came for
// `nachlauf_s`; then closes the collector. After `frist_s` the run is
// cancelled.
void warten_ohne_fenster(Lauf& lauf, Sammelstelle* st, double nachlauf_s = NACHLAUF_S,
                         std::optional<double> frist_s = std::nullopt);
// One line of the run's report into the file ENV_BERICHT names; never fails.
void bericht_schreiben(const Lauf& lauf) noexcept;
// Deletes the part files this process is writing; never fails.
void aufraeumen_vor_ende() noexcept;

// 0: handed over, or nothing failed; 1: something failed or was cancelled;
// 2: nothing to do.
int main(const std::vector<std::string>& argv, const ProzessOptionen& opt = {});
// Runs main and ends the process at once with its code: no thread and no
// shutdown work may hold up the end.
[[noreturn]] void prozess(const std::vector<std::string>& argv, const ProzessOptionen& opt = {});

}  // namespace quorvel::eingaenge::explorer_umwandeln
