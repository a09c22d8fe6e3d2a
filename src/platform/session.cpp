#include "platform/session.h"

#include <unistd.h>

#include <mutex>

namespace quorvel::platform {
namespace {

std::mutex& registered_mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::uintptr_t>& registered() {
  static std::vector<std::uintptr_t> windows;
  return windows;
}

}  // namespace

Result<std::uint32_t> current_session_id() {
  return Result<std::uint32_t>::success(static_cast<std::uint32_t>(::getuid()));
}

Result<bool> WTSRegisterSessionNotification(std::uintptr_t hwnd, std::uint32_t) {
  if (hwnd == 0) return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no window");
  std::lock_guard lock(registered_mutex());
  registered().push_back(hwnd);
  return Result<bool>::success(true);
}

std::vector<std::uintptr_t> registered_session_windows() {
  std::lock_guard lock(registered_mutex());
  return registered();
}

}  // namespace quorvel::platform
