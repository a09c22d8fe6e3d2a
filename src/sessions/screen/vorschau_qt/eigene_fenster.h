#pragma once

#include <cstdint>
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

}  // namespace quorvel::bildschirm_vorschau
