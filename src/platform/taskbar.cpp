#include "platform/taskbar.h"

#include <mutex>

namespace quorvel::platform {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

TaskbarProgress& letzter() {
  static TaskbarProgress p;
  return p;
}

}  // namespace

Result<bool> SetTaskbarProgress(Hwnd hwnd, int flag, int value) {
  if (hwnd == 0) return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no window");
  std::lock_guard l(sperre());
  letzter() = TaskbarProgress{hwnd, flag, value};
  return Result<bool>::success(true);
}

TaskbarProgress LastTaskbarProgress() {
  std::lock_guard l(sperre());
  return letzter();
}

}  // namespace quorvel::platform
