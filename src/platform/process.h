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

// The image path of the running program, links resolved; empty when unknown.
std::filesystem::path own_executable();

// Whether a process of that id exists and has not ended (a zombie has).
bool process_running(int pid);

// The image name of a process ("whisper-server"), like the file name of
// QueryFullProcessImageNameW; ERROR_INVALID_PARAMETER when there is no such
// process, ERROR_ACCESS_DENIED when it cannot be examined.
Result<std::string> process_image_name(int pid);

// Asks a process to end (SIGTERM), or ends it at once (SIGKILL). Any process,
// not only our children; false with the error when refused.
Result<bool> terminate_process(int pid);
Result<bool> kill_process(int pid);

// Waits up to `timeout` until the process has ended; true when it has.
bool wait_process_end(int pid, std::chrono::milliseconds timeout);

}  // namespace quorvel::platform
