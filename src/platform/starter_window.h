#pragma once

#include <cstdint>

#include "platform/result.h"
#include "platform/win32_types.h"

// The native start window in front of the core, addressed by the window
// handle the starter passed: PostMessageW and IsWindow. On the simulated
// desktop these reach its windows (which keep what was posted to them); this
// desktop has no native start window, so without it every post fails with
// ERROR_INVALID_WINDOW_HANDLE and no window exists. The hand-over event is a
// named event (platform/named_event.h).
namespace quorvel::platform {

// Posts without waiting; ERROR_INVALID_WINDOW_HANDLE when the window is gone.
Result<bool> PostMessageW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

// Whether the window still exists.
bool IsWindow(Hwnd hwnd);

}  // namespace quorvel::platform
