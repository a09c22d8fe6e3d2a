#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// The watched folder: every new, finished audio or video file in one folder
// becomes text exactly once, across restarts. Free of Qt and of the
// converter's insides: the processor, the change watch, the clocks and the
// file-free test are handed in. May include core, platform, the converter
// core, the voice notes' folder watch and eingaenge/formate.
namespace quorvel::platform::ordner_meldung {
class Backend;
}

namespace quorvel::eingaenge::wachordner {

inline constexpr double STABIL_S = 4.0;
inline constexpr double TAKT_S = 5.0;
inline constexpr double ORDNER_NEU_S = 30.0;
inline constexpr double WARTE_OHNE_ZIEL_S = 60.0;
inline constexpr std::array<double, 2> WARTE_NACH_FEHLER_S{60.0, 300.0};
inline constexpr int MAX_VERSUCHE = 3;
inline constexpr std::size_t MAX_EINTRAEGE = 4000;
inline constexpr int VERLAUF_ZAHL = 30;

inline constexpr std::string_view WARTET = "wartet";
inline constexpr std::string_view LAEUFT = "laeuft";
inline constexpr std::string_view FERTIG = "fertig";
inline constexpr std::string_view FEHLER = "fehler";

// The key paths are compared by, the way Windows compares them.
std::string schluessel_von(std::string_view pfad);

// One media file directly in the watched folder.
struct Kandidat {
  std::string pfad;
  std::int64_t groesse = 0;
  std::int64_t mtime_ns = 0;
  // The later of creation and modification: a copy keeps its old
  // modification time but is born now, and counts as arrived now.
  std::int64_t angekommen_ns = 0;

  std::string fingerabdruck() const;
  std::string schluessel() const { return schluessel_von(pfad); }
};

// The regular media files directly in `ordner` (links not followed), by
// arrival, then path. An entry that fails while examined is skipped; a
// folder that cannot be listed raises std::filesystem::filesystem_error.
std::vector<Kandidat> scanne(const std::filesystem::path& ordner);

// What an observer of the folder's media sees; {("<fehlt>", -1, -1)} for a
// folder that cannot be listed. Never raises.
using MedienSignatur = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;
MedienSignatur medien_signatur(const std::filesystem::path& ordner);

// True when nobody holds the file open for writing: a read lease can only be
// taken on a file no one writes. Where leases are not possible here (a
// network file system, a file of another owner) the stability rule alone
// decides and this answers true. False for a file that cannot be opened.
bool ist_frei(const std::filesystem::path& pfad) noexcept;

// The converter offers no target that makes text from sound yet.
class KeinZiel : public std::runtime_error {
 public:
  KeinZiel() : std::runtime_error("kein Text-Ziel im Umwandler") {}
};

// The stored "ab_ns" is no integer: the folder cannot start.
class ZustandUngueltig : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns one file into text; the answer is the written text file's path (may
// be empty). Raises KeinZiel, konverter::KonverterAbbruch after a cancel, or
// any other error for a failed file. Blocks.
class Verarbeiter {
 public:
  virtual ~Verarbeiter() = default;
  virtual std::string verarbeite(const std::string& pfad, const std::function<bool()>& abbruch) = 0;
};

// The folder change watch that wakes the worker before its period ends.
class Wache {
 public:
  virtual ~Wache() = default;
  virtual void starten() = 0;
  virtual void stoppen() = 0;
};
using WacheFabrik = std::function<std::unique_ptr<Wache>(const std::filesystem::path& ordner,
                                                         std::function<void()> bei_aenderung)>;

// The voice notes' folder watch aimed at the media files (see medienwache.cpp).
std::unique_ptr<Wache> baue_medienwache(const std::filesystem::path& ordner, std::function<void()> bei_aenderung);
WacheFabrik medienwache_fabrik(std::shared_ptr<platform::ordner_meldung::Backend> meldungen);

struct Optionen {
  std::function<void(const std::string& pfad, const std::string& status, const std::string& ergebnis)> bei_ereignis;
  WacheFabrik wache_fabrik = baue_medienwache;  // empty: periodic passes only
  std::function<bool(const std::string& pfad)> frei;  // empty: ist_frei
  std::function<double()> uhr;                      // monotonic seconds; empty: steady_clock
  std::function<std::int64_t()> jetzt_ns;           // wall clock, ns since the epoch
  std::function<double()> zeit;                     // wall clock, seconds since the epoch
  double stabil_s = STABIL_S;
  double takt_s = TAKT_S;
};

// One history line for the interface.
struct VerlaufEintrag {
  std::string pfad;
  std::string name;
  std::string status;
  double zeit = 0.0;
  std::string ergebnis;
};

class Wachordner {
 public:
  // Loads the state file; starts nothing. Raises ZustandUngueltig for a
  // stored switch-on time that is no integer.
  Wachordner(std::filesystem::path ordner, std::filesystem::path zustand_pfad,
             std::shared_ptr<Verarbeiter> verarbeiter, Optionen opt = {});
  // Stops as stoppen does; a worker still finishing keeps only its own state.
  ~Wachordner();
  Wachordner(const Wachordner&) = delete;
  Wachordner& operator=(const Wachordner&) = delete;

  const std::filesystem::path& ordner() const;
  // "aus", "laeuft", "ordnerFehlt" or "keinZiel".
  std::string status() const;
  bool laeuft() const;
  // (finished since construction, entries waiting or running).
  std::pair<int, int> zahlen() const;
  std::vector<VerlaufEintrag> verlauf(int n = VERLAUF_ZAHL) const;
  // Everything that arrived before now is existing stock from now on.
  void neu_beginnen();

  // Switches on and starts the worker "wachordner"; nothing while it runs.
  // A worker that an earlier stoppen gave up waiting for is joined first, so
  // never two process files.
  void starten();
  void stoppen(double frist_s = 5.0);
  // Clears both gates and wakes the worker for a pass at once.
  void jetzt_pruefen();
  // One pass; the number of files handed to processing.
  int tick();

  // The switch-on time (tests and the bridge's display).
  std::int64_t ab_ns() const;

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::eingaenge::wachordner
