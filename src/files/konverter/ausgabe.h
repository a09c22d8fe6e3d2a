#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every result file of the converter: beside the source (or in a folder the
// caller names) under a free name, first as a hidden part file in that very
// folder, then published by a rename that never replaces anything. A failed
// or cancelled output leaves nothing. Also the sweep of part files that
// crashed or ended writers left behind.
namespace quorvel::konverter::ausgabe {

inline constexpr std::string_view SUFFIX = "umgewandelt";
inline constexpr std::string_view TEIL_ENDUNG = ".konverter-teil";
// The numbers 1 to MAX_VERSUCHE - 1 are tried for a name.
inline constexpr int MAX_VERSUCHE = 10000;
inline constexpr std::string_view NAMENSARTEN[] = {"umgewandelt", "neben"};
inline constexpr double VERWAIST_NACH_S = 7200;

class Ausgabe {
 public:
  // Touches no disk. An empty `ordner` means the source's folder; an unknown
  // `namensart` becomes "umgewandelt".
  Ausgabe(std::filesystem::path quelle, std::string endung, std::filesystem::path ordner = {},
          std::string namensart = "umgewandelt");
  ~Ausgabe();
  Ausgabe(const Ausgabe&) = delete;
  Ausgabe& operator=(const Ausgabe&) = delete;

  // Checks the folder against the write lock, creates it, sweeps its
  // orphaned part files and creates this output's empty part file `teil`.
  void betreten();
  // Publishes the part file under a free name (`endgueltig`); on any error
  // the part file goes and the error passes on.
  void veroeffentlichen();
  // Removes the part file (a failure to delete leaves it for a later sweep).
  void aufraeumen() noexcept;

  // Runs `schreiben` inside the output: entered before, published after it
  // returns, cleaned up when it (or publishing) fails, the error passing on.
  template <class F>
  void mit(F&& schreiben) {
    betreten();
    try {
      schreiben();
      veroeffentlichen();
    } catch (...) {
      aufraeumen();
      throw;
    }
  }

  const std::filesystem::path& quelle() const { return quelle_; }
  const std::string& namensart() const { return namensart_; }
  const std::string& endung() const { return endung_; }
  const std::filesystem::path& ordner() const { return ordner_; }
  const std::optional<std::filesystem::path>& teil() const { return teil_; }
  const std::optional<std::filesystem::path>& endgueltig() const { return endgueltig_; }

 private:
  std::filesystem::path quelle_;
  std::string endung_;
  std::filesystem::path ordner_;
  std::string namensart_;
  std::optional<std::filesystem::path> teil_;
  std::optional<std::filesystem::path> endgueltig_;
};

// The first free output name under "umgewandelt"; reserves nothing. Raises
// "K-NAMEN-VOLL" when every number is taken.
std::filesystem::path freier_name(const std::filesystem::path& quelle, const std::string& endung,
                                  const std::filesystem::path& ordner = {});

// Raises "K-GESCHUETZT" when the write lock keeps the converter out of `ordner`.
void pruefe_ordner(const std::filesystem::path& ordner);

// Checks that `quelle` names an existing regular file (links followed) and
// hands it back; "K-DATEI-FEHLT" otherwise.
std::filesystem::path lesbare_quelle(const std::filesystem::path& quelle);

// The candidate of one number under one scheme; `nr` below 1 counts as 1.
std::filesystem::path kandidat(const std::filesystem::path& quelle, const std::filesystem::path& ordner,
                               const std::string& endung, int nr, const std::string& namensart = "umgewandelt");

// Whether two paths name one file: absolute, folded and compared ignoring
// letter case on every system (a name differing only so counts as the source).
bool gleich(const std::filesystem::path& a, const std::filesystem::path& b);

// The sweep's view of the world, for tests: wall-clock seconds and whether
// a writer process may still run (in doubt: yes).
struct Welt {
  std::function<double()> jetzt;
  std::function<bool(int pid)> prozess_lebt;
};

// Deletes the orphaned part files directly in `ordner` and answers their
// paths, in listing order: a name of exactly our pattern, a regular file, not
// registered by this process, and written by this process, by one no longer
// running, or untouched for `alter_s` seconds. Never raises for reasons of
// the file system: an unreadable folder gives an empty list.
std::vector<std::filesystem::path> alte_teile_aufraeumen(const std::filesystem::path& ordner,
                                                         double alter_s = VERWAIST_NACH_S, const Welt& welt = {});

// Deletes every part file this process is writing now (the headless
// conversion ends so after a cancel); answers how many went.
int eigene_teile_loeschen();

// The writer's process id of a part-file name: -1 for a name without one,
// nullopt for a name that is none of ours.
std::optional<long long> teilname_pid(std::string_view name);

// Whether a process of that id may still run; in doubt true.
bool prozess_lebt(int pid);

}  // namespace quorvel::konverter::ausgabe
