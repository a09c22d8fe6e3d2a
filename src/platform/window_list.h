#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/result.h"
#include "platform/win32_types.h"

// Other programs' top-level windows as EnumWindows lists them, and
// ShowWindow on one of them: what finding and raising another program's
// window needs. A separate facility beside WindowApi, offered by the
// desktops that can list windows.
namespace quorvel::platform {

class WindowListApi {
 public:
  virtual ~WindowListApi() = default;
  // EnumWindows: every top-level window, in the desktop's order.
  virtual Result<std::vector<Hwnd>> enum_windows() = 0;
  // ShowWindow for a top-level window of any program; `cmd` as ShowWindow
  // takes it (SW_RESTORE brings a minimised one back).
  virtual Result<bool> show_top_level(Hwnd hwnd, std::int32_t cmd) = 0;
};

// The installed desktop's window list; null where the desktop has none.
std::shared_ptr<WindowListApi> window_list_api();

}  // namespace quorvel::platform
