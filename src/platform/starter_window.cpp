#include "platform/starter_window.h"

#include "platform/backend.h"
#include "platform/sim/chrome.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform {

Result<bool> PostMessageW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  if (hwnd == 0) return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no window");
  if (const auto desktop = simulated_desktop()) return desktop->chrome()->post_message(hwnd, message, wparam, lparam);
  return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no such window");
}

bool IsWindow(Hwnd hwnd) {
  if (hwnd == 0) return false;
  if (const auto desktop = simulated_desktop()) {
    const auto r = desktop->chrome()->is_window(hwnd);
    return r.ok() && r.value;
  }
  return false;
}

}  // namespace quorvel::platform
