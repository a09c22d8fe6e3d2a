#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Whether any part of a window can be seen on the screen: shown, not
// minimised, not on another virtual desktop, not wholly covered, the session
// not locked. Not "in front": a window beside the active one is seen. The
// interface's animations follow the answer, so on any doubt it is "seen": a
// needless animation costs little, a frozen one on a visible window is the
// fault. A query can block on a hung foreign window, so queries run on a few
// worker threads and the caller waits a short deadline at most, getting the
// last known answer otherwise.
namespace quorvel::sichtbarkeit {

inline constexpr std::array<double, 6> RASTER = {0.02, 0.2, 0.4, 0.6, 0.8, 0.98};
inline constexpr double IM_BILD_FRIST = 0.05;
inline constexpr int HELFER_ANZAHL = 4;
inline constexpr std::uint32_t GA_ROOTOWNER = 3;
inline constexpr std::uint32_t DWMWA_CLOAKED = 14;
inline constexpr std::uint32_t DESKTOP_SWITCHDESKTOP = 256;

// As GetWindowRect gives it: left, top, right, bottom in screen pixels.
struct Rechteck {
  std::int32_t left, top, right, bottom;
};
using Punkt = std::pair<std::int32_t, std::int32_t>;

// The system calls a query makes; any of them may raise.
struct Api {
  std::function<bool(std::uintptr_t)> is_window_visible;
  std::function<std::optional<Rechteck>(std::uintptr_t)> get_window_rect;
  std::function<bool(std::uintptr_t)> is_iconic;
  // DwmGetWindowAttribute(DWMWA_CLOAKED): the HRESULT and the value.
  std::function<std::pair<std::int32_t, std::uint32_t>(std::uintptr_t)> dwm_cloaked;
  std::function<std::uintptr_t(std::uint32_t access)> open_input_desktop;
  std::function<void(std::uintptr_t)> close_desktop;
  std::function<std::uintptr_t(Punkt)> window_from_point;
  std::function<std::uintptr_t(std::uintptr_t, std::uint32_t mode)> get_ancestor;
};

// The platform layer's calls; where it has no point query (a desktop
// without one) that step raises, and the window counts as seen.
Api plattform_api();
// Test seam: the calls every later query makes; none: the platform's.
void api_setzen(std::optional<Api> api);

std::vector<Punkt> raster_punkte(const Rechteck& rect, const std::vector<double>& raster = {RASTER.begin(),
                                                                                             RASTER.end()});

struct Lage {
  bool sichtbar = true;
  bool minimiert = false;
  bool verborgen = false;
  bool gesperrt = false;
  std::optional<Rechteck> rect;
  // Whether our window, or one it owns, lies on top at the point.
  std::function<bool(Punkt)> gehoert_uns;
};
bool entscheiden(const Lage& lage);

bool ist_verborgen(std::uintptr_t hwnd) noexcept;
bool sitzung_gesperrt() noexcept;

// The query itself, without deadline; may block. Worker threads only.
bool im_bild_roh(std::uintptr_t hwnd) noexcept;

// Any thread; waits at most `frist` seconds (negative: not at all).
bool im_bild(std::uintptr_t hwnd, double frist = IM_BILD_FRIST) noexcept;

}  // namespace quorvel::sichtbarkeit
