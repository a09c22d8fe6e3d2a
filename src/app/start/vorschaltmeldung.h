#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/anlauf/entscheidung.h"

// The channel to the native start window whose handle the starter passes in
// QUORVEL_VORSCHALT_HWND (an unsigned decimal number): progress marks (which
// never go backwards), status lines, the done message and the window
// hand-over through a named event the starter sets. Every message is posted,
// never sent. Without a start window every call does nothing; none raises or
// waits for the window. Loaded first: it loads nothing else.
namespace quorvel::start::vorschaltmeldung {

inline constexpr const char* UMGEBUNG = anlauf::VORSCHALT_UMGEBUNG;

// Messages to the start window: WM_APP (0x8000) + n.
inline constexpr std::uint32_t _WM_APP = 0x8000;
inline constexpr std::uint32_t _WM_APP_STATUS = _WM_APP + 1;   // wParam: status text id
inline constexpr std::uint32_t _WM_APP_FERTIG = _WM_APP + 5;   // lParam: end kind
inline constexpr std::uint32_t _WM_APP_MARKE = _WM_APP + 7;    // wParam: percentage
inline constexpr std::uint32_t WM_APP_ZIEL = _WM_APP + 8;      // wParam: the core's first window
inline constexpr std::uint32_t WM_APP_GEZEIGT = _WM_APP + 9;   // that window painted its first frame

// End kinds of _WM_APP_FERTIG.
inline constexpr std::intptr_t FERTIG_UNBEKANNT = 0;
inline constexpr std::intptr_t FERTIG_VOM_FADEN = 1;  // the start window's own watcher, never the core
inline constexpr std::intptr_t FERTIG_MIT_FENSTER = 2;
inline constexpr std::intptr_t FERTIG_OHNE_FENSTER = 3;
inline constexpr std::intptr_t FERTIG_WARTET = 4;

inline constexpr int T_START_ZEILE = 25;
inline constexpr int T_START_TON = 26;
inline constexpr int T_START_ERKENNUNG = 27;
inline constexpr int T_START_OBERFLAECHE = 28;

// "Local\QuorvelUebergabe-" and the process id.
std::string ereignis_name(std::uint64_t pid);

bool aktiv() noexcept;
void melde(double prozent) noexcept;
void status(int text_nummer) noexcept;
void fertig(bool fenster_steht = false) noexcept;
void fertig_wartend(std::uintptr_t ziel) noexcept;
void gezeigt() noexcept;
bool uebergabe_vorbereiten() noexcept;
bool uebergabe_da() noexcept;

// The start window's handle, or none.
std::optional<std::uintptr_t> _fenster() noexcept;
// The highest mark posted so far (-1 before the first).
int hoechste_marke() noexcept;
// The whole mark for a percentage: nearest, halves to even, within 0..100;
// none for a value that is no number.
std::optional<int> ganze_marke(double prozent) noexcept;

// Test seam: reads the environment variable again and forgets the marks and
// the event.
void neu_lesen() noexcept;

}  // namespace quorvel::start::vorschaltmeldung
