#pragma once

#include <string>

// The real X11 desktop for the input and window facilities, registered with
// the one backend choice when a display answers. Wayland sessions are not
// covered: their programs do not take XTest input.
namespace quorvel::platform::x11 {

// True when a display answered (empty: $DISPLAY) and the desktop is
// registered; false leaves the facilities as they were.
bool install_desktop(const std::string& display = "");
// Takes the registered desktop out again.
void remove_desktop();

}  // namespace quorvel::platform::x11
