#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/win32_types.h"

// The progress of a window's taskbar button, like the shell's ITaskbarList3:
// the list is created once (CoCreateInstance and HrInit), then
// SetProgressValue and SetProgressState. On this system the progress goes to
// the docks and task managers through the desktop's launcher entry signal on
// the session bus (creation fails without one); every call is also
// recorded, and in test runs only recorded. Tests can make them fail.
namespace quorvel::platform {

// TBPFLAG.
inline constexpr int TBPF_NOPROGRESS = 0;
inline constexpr int TBPF_INDETERMINATE = 0x1;
inline constexpr int TBPF_NORMAL = 0x2;
inline constexpr int TBPF_ERROR = 0x4;

// The HRESULT of creating the list; 0 on success.
std::int32_t TaskbarListCreate();
// The HRESULT of HrInit on the created list.
std::int32_t TaskbarListHrInit();
Result<std::int32_t> TaskbarSetProgressValue(Hwnd hwnd, std::uint64_t completed, std::uint64_t total);
Result<std::int32_t> TaskbarSetProgressState(Hwnd hwnd, int flag);

struct TaskbarCall {
  std::string method;  // "create", "HrInit", "SetProgressValue", "SetProgressState"
  Hwnd hwnd = 0;
  std::uint64_t first = 0;   // completed, or the flag
  std::uint64_t second = 0;  // total
  bool operator==(const TaskbarCall&) const = default;
};

// Test seams: every call so far, forgetting them; the HRESULTs creation and
// HrInit answer; a failure every later progress call reports.
std::vector<TaskbarCall> TakeTaskbarCalls();
void set_taskbar_results(std::int32_t create, std::int32_t hr_init);
void set_taskbar_call_failure(std::optional<std::string> text);

}  // namespace quorvel::platform
