#pragma once

#include <cstdint>

#include "platform/result.h"
#include "platform/win32_types.h"

// The progress of a window's taskbar button, like ITaskbarList3's
// SetProgressState and SetProgressValue. This system has no taskbar buttons:
// the call is recorded and reports what it would have drawn.
namespace quorvel::platform {

// TBPFLAG.
inline constexpr int TBPF_NOPROGRESS = 0;
inline constexpr int TBPF_INDETERMINATE = 0x1;
inline constexpr int TBPF_NORMAL = 0x2;
inline constexpr int TBPF_ERROR = 0x4;

struct TaskbarProgress {
  Hwnd hwnd = 0;
  int flag = TBPF_NOPROGRESS;
  int value = 0;  // of 100
};

Result<bool> SetTaskbarProgress(Hwnd hwnd, int flag, int value);
// The last call (tests).
TaskbarProgress LastTaskbarProgress();

}  // namespace quorvel::platform
