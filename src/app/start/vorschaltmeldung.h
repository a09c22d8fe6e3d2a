#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The channel to the native start window that the starter passes in
// QUORVEL_VORSCHALT_HWND: progress marks (which never go backwards), status
// lines, the done message and the window hand-over. Without a start window
// every call does nothing; none raises or waits for the window.
namespace quorvel::vorschaltmeldung {

inline constexpr const char* UMGEBUNG = "QUORVEL_VORSCHALT_HWND";

// Message ids the starter listens for (WM_APP + n) and the done marks.
inline constexpr std::uint32_t MSG_MARKE = 0x8001;
inline constexpr std::uint32_t MSG_STATUS = 0x8002;
inline constexpr std::uint32_t MSG_FERTIG = 0x8003;
inline constexpr std::uint32_t MSG_GEZEIGT = 0x8004;
inline constexpr std::int64_t FERTIG_OHNE_FENSTER = 0;
inline constexpr std::int64_t FERTIG_MIT_FENSTER = 1;
inline constexpr std::int64_t FERTIG_WARTET = 2;

inline constexpr int T_START_ZEILE = 25;
inline constexpr int T_START_TON = 26;
inline constexpr int T_START_ERKENNUNG = 27;
inline constexpr int T_START_OBERFLAECHE = 28;

bool aktiv() noexcept;
void melde(double prozent) noexcept;
void status(int text_nummer) noexcept;
void fertig(bool fenster_steht = false) noexcept;
void fertig_wartend(std::uintptr_t ziel) noexcept;
void gezeigt() noexcept;
bool uebergabe_vorbereiten() noexcept;
bool uebergabe_da() noexcept;

// The highest mark posted so far (-1 before the first).
int hoechste_marke() noexcept;
// The whole mark for a percentage: nearest, halves to even, within 0..100.
int ganze_marke(double prozent) noexcept;

// Test seam: reads the environment variable again and forgets the marks.
void neu_lesen() noexcept;

}  // namespace quorvel::vorschaltmeldung
