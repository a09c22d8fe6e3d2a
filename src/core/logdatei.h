#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The program's main log `quorvel.log`: appending, keeping it small by
// rotating its end into predecessors, a watch thread that checks its size,
// reading its end without loading it whole, and the summarising of repeated
// messages.
//
// Every operation takes the path it works on. Nothing raises to the caller
// except schreibsperre::SperreVerletzt: this runs inside the Qt message
// handler and at the very first moment of a start, where an exception would be
// the next crash. A locked or unwritable file is only a reason to try again at
// the next check.
//
// A rotation copies the end and truncates in place instead of renaming:
// other writers keep append handles open on the file, and they simply go on at
// the new end. For the same reason every append opens and closes the file.
namespace quorvel::logdatei {

inline constexpr std::int64_t GRENZE_BYTES = 5242880;
inline constexpr int VORGAENGER = 2;
inline constexpr std::size_t PRUEF_BYTES = 262144;
inline constexpr double WACHE_ERSTER_S = 3.0;
inline constexpr double WACHE_ABSTAND_S = 60.0;
inline constexpr std::int64_t LESE_MAX_BYTES = 4194304;

inline constexpr std::size_t PLAETZE = 32;
inline constexpr double FENSTER_S = 600.0;
inline constexpr double TAKT_S = 60.0;
inline constexpr std::size_t KURZ = 160;

// Appends `text` and one line feed unless it ends in one. False when the
// text could not be written. Every PRUEF_BYTES characters a size check runs.
bool anhaengen(const std::filesystem::path& pfad, std::string_view text);

// Above `grenze` bytes (default GRENZE_BYTES) the file's newest `grenze`
// bytes go to ".1" (".1" moves to ".2") and the file keeps one marker line;
// when ".1" cannot be written the file keeps its younger half instead. True
// when the file was rotated or trimmed.
bool wechseln_wenn_noetig(const std::filesystem::path& pfad,
                          std::optional<std::int64_t> grenze = std::nullopt);

// The predecessor path texts, youngest first.
std::vector<std::string> vorgaenger(const std::filesystem::path& pfad);

// The end of the log as lines joined by LF, from at most `max_bytes` bytes of
// all sources together; with `mit_vorgaengern` the predecessors fill in
// front. Nullopt when no source could be read.
std::optional<std::string> schwanz(const std::filesystem::path& pfad,
                                   std::optional<std::int64_t> zeilen = std::nullopt,
                                   std::int64_t max_bytes = LESE_MAX_BYTES,
                                   bool mit_vorgaengern = false);

// Points the watch thread "quorvel-logwache" at `pfad`, starting it when none
// runs. Timings must be positive finite seconds, else false and no change.
bool wache_starten(const std::filesystem::path& pfad, std::optional<double> abstand_s = std::nullopt,
                   std::optional<double> erster_s = std::nullopt);
// Ends the watch, waiting for it at most 2 s. The quit sequence calls it.
void wache_stoppen() noexcept;
bool wache_laeuft() noexcept;

// Writes `zeile` (and `anhang` on the next line) in full, or only counts it
// when the same message came within FENSTER_S; count lines follow at powers
// of ten, every TAKT_S while it goes on, and when it leaves memory. True when
// written in full. `zusammenfassen` false writes every time and keeps no count.
bool warnung(const std::filesystem::path& pfad, std::string_view zeile, std::string_view anhang = {},
             bool zusammenfassen = true);
// Would warnung now only count this message? Changes nothing.
bool ist_wiederholung(const std::filesystem::path& pfad, std::string_view zeile) noexcept;
// Writes every pending count; runs at normal process exit too.
void abschliessen() noexcept;
// Drops every count without writing, and the size-check counter.
void vergessen() noexcept;

// Test seams. Tests run as root, where no permission stops a write, so a
// locked or unwritable log is injected here: a non-empty code fails that step.
enum class Schritt { Anhaengen, Oeffnen };
using FaultInjector = std::function<std::error_code(Schritt, const std::filesystem::path&)>;
void set_fault_injector(FaultInjector injector);

// The monotonic clock (seconds) and the wall clock of the repeat counts;
// empty functions restore the real clocks.
void set_clocks(std::function<double()> monotonic,
                std::function<std::chrono::system_clock::time_point()> wall);

}  // namespace quorvel::logdatei
