#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What the glow frame around the dictation target settles once: its
// geometry, colours, fade lengths and the window-system values its windows
// are made with. Every frame window takes no focus, lets every click through,
// stays out of the taskbar and Alt+Tab and lies in the topmost band.
namespace quorvel::zielrahmen {

inline constexpr std::string_view SCHLUESSEL = "zielrahmen_leuchten";

// Geometry in physical pixels.
inline constexpr int GAP = 3;           // air between the window's edge and the band
inline constexpr int BAND = 5;          // the band's four layers together
inline constexpr int ZIEL_RADIUS = 8;   // corner radius assumed for the target
inline constexpr int GLOW_AUSSEN = 36;  // reach of the glow outside the window
inline constexpr int GLOW_INNEN = 8;    // the glow is computed 2.5 times this far in

// A band layer: offset from the band's inner edge, thickness, role colour.
struct Lage {
  int versatz;
  int dicke;
  std::string_view rolle;
};
inline constexpr std::array<Lage, 4> LAGEN{{{0, 1, "dunkel"}, {1, 2, "akzent"}, {3, 1, "dunkel"}, {4, 1, "hell"}}};
inline constexpr std::string_view SAUM_DUNKEL = "#05060A";
inline constexpr std::string_view SAUM_HELL = "#F2F4F8";
inline constexpr std::string_view STANDARD_AKZENT = "#1B4DFF";

// Fades of a flash and of the persistent frame, milliseconds.
inline constexpr int EIN_MS = 220;
inline constexpr int AUS_MS = 220;
inline constexpr int MIN_FLANKE_MS = 120;
inline constexpr int MIN_HALT_MS = 120;
inline constexpr int DAUER_MS = 700;

// Breathing of the persistent glow.
inline constexpr int ATEM_MS = 2352;
inline constexpr double ATEM_AMPLITUDE = 0.12;
inline constexpr int ATEM_STUFEN = 32;
// Piece buffers grow in this raster, so a buffer outlives small size changes.
inline constexpr int DIB_RASTER = 128;

// The accent must stand out 3:1 from both dark surfaces of the program.
inline constexpr std::string_view REF_GRUND = "#07080D";
inline constexpr std::string_view REF_KARTE = "#13161E";
inline constexpr double ZIEL_GRAFIK = 3.0;
inline constexpr double SCHRITT = 0.02;

// Window-system values, as Win32 defines them.
inline constexpr std::uint32_t WS_EX_LAYERED = 0x80000;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x20;
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x8000000;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x80;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x8;
inline constexpr std::uint32_t EX_STIL =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_HIDE = 0;
inline constexpr std::uint32_t SWP_NOACTIVATE = 0x10;
inline constexpr std::uint32_t SWP_NOMOVE = 0x2;
inline constexpr std::uint32_t SWP_NOSIZE = 0x1;
inline constexpr std::intptr_t HWND_TOPMOST = -1;
inline constexpr std::uint32_t LWA_ALPHA = 2;
inline constexpr int RGN_DIFF = 4;
inline constexpr std::uint32_t DWMWA_EXTENDED_FRAME_BOUNDS = 9;

}  // namespace quorvel::zielrahmen
