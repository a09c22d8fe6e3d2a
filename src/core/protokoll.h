#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

// The logging set-up of the interactive program, and the in-place trimming of
// child-process logs.
//
// einrichten() attaches the one handler that writes every warning of every
// channel into `quorvel.log` (redacted, repeats counted), installs the hook
// that appends exceptions that cannot propagate to `crash.log`, and starts
// the log watch. It runs before any window or Qt object exists; nothing here
// raises.
namespace quorvel::protokoll {

// The layout of one record in the log: "[kanal] <channel>: <message>".
inline constexpr std::string_view FORMAT = "[kanal] {}: {}";

// Idempotent: true when the handler, the hook and the log watch stand.
bool einrichten(const std::filesystem::path& appdata) noexcept;
// The reverse of einrichten(): own handlers off, previous hook back, watch
// stopped, repeat counts forgotten.
void abbauen() noexcept;

inline constexpr std::int64_t MAX_BYTES = 8388608;
inline constexpr std::int64_t BEHALTEN_BYTES = 4194304;
inline constexpr double PAUSE_NACH_FEHLER_S = 600.0;
inline constexpr double MARKE_VERALTET_S = 120.0;

// Cuts a child process's log down to its newest `behalten` bytes (at most
// half the limit) once it is larger than `max_bytes`, in place, behind one
// header line; NUL bytes left by a writer that went on at its old position
// never count as content. With `nur_ohne_schreiber` only while no process
// holds the file open for writing. Returns the bytes the file became
// shorter, 0 when nothing was done, -1 after a failure (then no trim starts
// for PAUSE_NACH_FEHLER_S). Never applied to `quorvel.log`.
std::int64_t begrenzen(const std::filesystem::path& pfad, std::optional<std::int64_t> max_bytes = std::nullopt,
                       std::optional<std::int64_t> behalten = std::nullopt, bool nur_ohne_schreiber = false) noexcept;

// Test seam for begrenzen(): a non-empty code makes opening the file for the
// trim fail, as a locked or vanished file would.
void set_fault_injector(std::function<std::error_code(const std::filesystem::path&)> injector);

}  // namespace quorvel::protokoll
