#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sessions/screen/bildschirm_vorschau/abdecken.h"

// The program's own windows as the preview covers them: the desktop
// rectangles of the visible windows this process shows.
namespace quorvel::platform {
class GuiApi;
class WindowApi;
}  // namespace quorvel::platform

namespace quorvel::bildschirm_vorschau {

// One rectangle per usable handle, in their order: a handle that is gone,
// minimised or on another virtual desktop is left out, and so is an empty
// rectangle. The visible frame where the desktop tells it, the window
// rectangle otherwise. A handle that cannot be read is skipped alone. Null
// calls: the platform's.
std::vector<Rechteck> fenster_rechtecke(const std::vector<std::uintptr_t>& handles,
                                        platform::WindowApi* fenster = nullptr, platform::GuiApi* gui = nullptr);

// The shown, not minimised windows Qt knows of this process. Interface
// thread only.
std::vector<Rechteck> eigene_fenster();

struct Punkt {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Whether at one of these desktop points the topmost window belongs to the
// process `pid` (none: ours); a point where no window lies counts as not.
// A desktop that cannot tell which window lies at a point raises.
bool zeigt_eigenes_fenster(const std::vector<Punkt>& punkte, platform::GuiApi* gui = nullptr,
                           platform::WindowApi* fenster = nullptr, std::optional<std::uint32_t> pid = std::nullopt);

// Whether foreign windows hide the whole preview: the element's rectangle in
// the window's client coordinates (scene units, times `dpr` for pixels) is
// probed at nine points (at 15, 50 and 85 % of each side), and it counts as
// hidden when none of them shows a window of ours on top. A window the
// desktop reports minimised is hidden; one it does not know, or an element
// less than a unit wide or high, cannot be tested and counts as seen.
bool vorschau_verdeckt(std::uintptr_t handle, double x, double y, double breite, double hoehe, double dpr,
                       platform::GuiApi* gui = nullptr, platform::WindowApi* fenster = nullptr);

}  // namespace quorvel::bildschirm_vorschau
