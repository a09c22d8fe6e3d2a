#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/win32_types.h"

// Other programs' processes as the Toolhelp snapshot, the session query, the
// hard end and the kernel waits offer them: what ending and watching
// another program of our own session needs. Process handles come from
// WindowApi::open_process and are closed there; events are made and closed
// here. A separate facility, offered by the desktops that have processes.
namespace quorvel::platform {

inline constexpr std::uint32_t PROCESS_TERMINATE = 0x0001;
inline constexpr std::uint32_t SYNCHRONIZE = 0x00100000;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
// The most handles one WaitForMultipleObjects takes.
inline constexpr std::size_t MAXIMUM_WAIT_OBJECTS = 64;

struct ProcessEntry {
  Pid pid = 0;
  std::u16string exe_file;  // szExeFile: the program's file name, no folder
};

class ProcessControlApi {
 public:
  virtual ~ProcessControlApi() = default;
  // CreateToolhelp32Snapshot with Process32FirstW/NextW: every process, in
  // the snapshot's order.
  virtual Result<std::vector<ProcessEntry>> snapshot_processes() = 0;
  virtual Result<std::uint32_t> process_id_to_session_id(Pid pid) = 0;
  // Needs PROCESS_TERMINATE on the handle.
  virtual Result<bool> terminate_process(Handle process, std::uint32_t exit_code) = 0;
  // WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT after `ms`;
  // needs SYNCHRONIZE on the handle.
  virtual Result<std::uint32_t> wait_for_single_object(Handle object, std::uint32_t ms) = 0;
  virtual Result<Handle> create_event(bool manual_reset, bool initial) = 0;
  virtual Result<bool> set_event(Handle event) = 0;
  virtual Result<bool> close_event(Handle event) = 0;
  // WaitForMultipleObjects, wait-for-any: WAIT_OBJECT_0 + the lowest
  // signalled index; WAIT_FAILED for no or more than MAXIMUM_WAIT_OBJECTS
  // handles or a handle that cannot be waited on.
  virtual Result<std::uint32_t> wait_for_any(std::span<const Handle> objects, std::uint32_t ms) = 0;
};

}  // namespace quorvel::platform
