#pragma once

#include <optional>
#include <string>

// The real X11 desktop for the input and window facilities and the overlay
// windows' calls, registered with the one backend choice when a display
// answers. Wayland sessions are not
// covered: their programs do not take XTest input.
namespace quorvel::platform::x11 {

// True when a display answered (empty: $DISPLAY) and the desktop is
// registered; false leaves the facilities as they were.
bool install_desktop(const std::string& display = "");
// Takes the registered desktop out again.
void remove_desktop();

// Before the toolkit starts: when it would go to the X display $DISPLAY
// names (no other platform asked for, no Wayland session) and that display
// does not answer, the plain reason why, for the user; the program then
// starts on the offscreen platform instead of aborting. None otherwise.
std::optional<std::string> unreachable_display();

}  // namespace quorvel::platform::x11
