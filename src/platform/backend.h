#pragma once

#include <memory>

#include "platform/clipboard_api.h"
#include "platform/clock.h"
#include "platform/com_api.h"
#include "platform/gui_api.h"
#include "platform/input_api.h"
#include "platform/text_clipboard.h"
#include "platform/window_api.h"

namespace quorvel::platform::sim {
class Desktop;
}

// The one place that decides which implementation stands behind each
// facility. This machine has no Windows desktop: windows and input are the
// simulated desktop's when one is installed, else the real desktop's a
// desktop backend registered (X11 when a display is there), else null ("no
// Windows"); the Windows clipboard is the simulated desktop's or null; the plain-text clipboard is the simulated desktop's, else the
// real one a toolkit backend registered (Qt), else null; the clock is the
// simulated desktop's virtual clock, else the machine's; Core Audio, through
// which other programs' playback is ducked, is the simulated desktop's, else
// the desktop's sound server and media players (nothing to duck without one);
// the overlay windows' calls (gui_api) are the simulated desktop's, else the
// real desktop's a desktop backend registered, else null.
namespace quorvel::platform {

std::shared_ptr<WindowApi> window_api();
std::shared_ptr<InputApi> input_api();
std::shared_ptr<ClipboardApi> clipboard_api();
std::shared_ptr<TextClipboard> text_clipboard();
std::shared_ptr<Clock> clock();
std::shared_ptr<com::ComApi> com_api();

// Installs a simulated desktop for every facility (null: back to this
// machine's own).
void use_simulated_desktop(std::shared_ptr<sim::Desktop> desktop);
std::shared_ptr<sim::Desktop> simulated_desktop();

// Called by a toolkit backend once it can reach the real clipboard.
void register_real_text_clipboard(std::shared_ptr<TextClipboard> clipboard);

// Called by a desktop backend once it reaches the real desktop (null: gone).
void register_real_desktop(std::shared_ptr<WindowApi> windows, std::shared_ptr<InputApi> input);

// Called by a desktop backend once it can place overlay windows (null: gone).
void register_real_gui(std::shared_ptr<GuiApi> gui);

// Installs a desktop for the scope's life and restores what was before.
class SimulatedDesktopScope {
 public:
  explicit SimulatedDesktopScope(std::shared_ptr<sim::Desktop> desktop);
  ~SimulatedDesktopScope();
  SimulatedDesktopScope(const SimulatedDesktopScope&) = delete;
  SimulatedDesktopScope& operator=(const SimulatedDesktopScope&) = delete;

 private:
  std::shared_ptr<sim::Desktop> previous_;
};

}  // namespace quorvel::platform
