#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The start log in crash.log: abort entries ("Start abgebrochen", always
// ending in their S- code) and notes ("Startnotiz"), and the two ways of
// telling the user that the start ended. Nothing here throws.
namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::start {

inline constexpr std::string_view ART_ABBRUCH = "Start abgebrochen";
inline constexpr std::string_view ART_NOTIZ = "Startnotiz";
inline constexpr std::string_view CODE_OHNE_GRUND = "S-901";

// crash.log in the app data folder, asked afresh; empty when there is none.
std::filesystem::path crash_log_pfad() noexcept;

// Appends `text` to crash.log as it is (redacted, broken characters as "?").
// False when nothing was written.
bool crash_log_anhaengen(std::string_view text) noexcept;

void protokolliere_start(std::string_view art, std::string_view meldung) noexcept;
// `code` empty means S-901.
void notiere_start_abbruch(std::string_view meldung, std::string_view code = {}) noexcept;
void notiere_start_notiz(std::string_view meldung) noexcept;

// The last-resort box (stderr here); true when shown and closed. A failing
// box writes "titel: text" to standard output.
bool notfall_meldung(std::string_view titel, std::string_view text) noexcept;

// Shows, in every run, that the start ended; the caller wrote the abort entry.
void zeige_start_abbruch(std::string_view meldung, std::string_view code = {}) noexcept;

// The version this start was just updated to (tray notice shown), or empty.
std::string update_fertig_melden(controller::Controller& controller) noexcept;

}  // namespace quorvel::start
