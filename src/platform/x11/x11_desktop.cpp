#include "platform/x11/x11_desktop.h"

#include <cstdlib>

#include "platform/backend.h"
#include "platform/presence.h"
#include "platform/x11/connection.h"
#include "platform/x11/x11_gui.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_windows.h"

namespace quorvel::platform::x11 {

bool install_desktop(const std::string& display) {
  const char* env = std::getenv("DISPLAY");
  if (display.empty() && (!env || !*env)) return false;
  auto input = X11Input::open(display);
  auto windows = input ? X11Windows::open(display) : nullptr;
  if (!windows) return false;
  register_desktop_presence({[windows] { return windows->idle_ms(); },
                             [windows] { return windows->focused_full_screen(); }});
  register_real_desktop(std::move(windows), std::move(input));
  register_real_gui(X11Gui::open(display));
  return true;
}

void remove_desktop() {
  register_desktop_presence({});
  register_real_desktop(nullptr, nullptr);
  register_real_gui(nullptr);
}

std::optional<std::string> unreachable_display() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto display = set("DISPLAY");
  const auto platform = set("QT_QPA_PLATFORM");
  if (!display || (platform && *platform != "xcb") || (!platform && set("WAYLAND_DISPLAY"))) return std::nullopt;
  if (Connection::open(*display)) return std::nullopt;
  return "the X display \"" + *display + "\" (DISPLAY) does not answer: no X server runs there, or it lets " +
         "no one in (XAUTHORITY)";
}

}  // namespace quorvel::platform::x11
