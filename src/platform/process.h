#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

// Short-lived child processes whose output the program reads, like
// CreateProcessW with CREATE_NO_WINDOW and redirected pipes. The child gets no
// console and no input; it runs in a process group of its own, so a time-out
// ends it together with anything it started.
namespace quorvel::platform {

struct ProcessRequest {
  std::string program;  // looked up on the search path when it has no "/"
  std::vector<std::string> arguments;
  std::filesystem::path working_folder;  // empty: the caller's
  std::chrono::milliseconds timeout{2000};
};

struct ProcessOutput {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when the child did not end by itself
};

// ERROR_FILE_NOT_FOUND when the program cannot be started, ERROR_TIMEOUT when
// it ran too long (it is killed; the output read so far is kept).
Result<ProcessOutput> run_process(const ProcessRequest& request);

// Like GetCurrentProcessId.
int current_process_id();

// Like GetCurrentThreadId: the calling thread's id, unique while it runs.
long current_thread_id();

// The image path of the running program, links resolved; empty when unknown.
std::filesystem::path own_executable();

// Whether a process of that id exists and has not ended (a zombie has).
bool process_running(int pid);

// What tells a process apart from a later one under the same id, like the
// creation time of GetProcessTimes together with QueryFullProcessImageNameW.
struct ProcessIdentity {
  int pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot, from the process table
  std::filesystem::path image;   // the program file, links resolved
  bool operator==(const ProcessIdentity&) const = default;
};

// The identity of a running process; ERROR_INVALID_PARAMETER when there is no
// such process, ERROR_ACCESS_DENIED when its image cannot be read.
Result<ProcessIdentity> process_identity(int pid);

// Ends the process `identity` names and never another that took its id: asks
// it to end (SIGTERM), waits up to `grace`, then ends it at once (SIGKILL)
// without waiting again. The value tells whether it ended within `grace`.
// ERROR_INVALID_PARAMETER when no process of that identity runs,
// ERROR_ACCESS_DENIED when it may not be ended.
Result<bool> end_process(const ProcessIdentity& identity, std::chrono::milliseconds grace);

// Ends a process at once (SIGKILL). Any process, not only our children; false
// with the error when refused.
Result<bool> kill_process(int pid);

}  // namespace quorvel::platform
