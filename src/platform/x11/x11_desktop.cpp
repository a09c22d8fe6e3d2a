#include "platform/x11/x11_desktop.h"

#include <cstdlib>

#include "platform/backend.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_windows.h"

namespace quorvel::platform::x11 {

bool install_desktop(const std::string& display) {
  const char* env = std::getenv("DISPLAY");
  if (display.empty() && (!env || !*env)) return false;
  auto input = X11Input::open(display);
  auto windows = input ? X11Windows::open(display) : nullptr;
  if (!windows) return false;
  register_real_desktop(std::move(windows), std::move(input));
  return true;
}

void remove_desktop() { register_real_desktop(nullptr, nullptr); }

}  // namespace quorvel::platform::x11
