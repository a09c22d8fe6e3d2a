#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// The facts about the program's own processes that a process-information
// library offers: handles of a process and its descendants, their names,
// command lines, memory and processor times. A handle is a process id with
// its start time, checked at every read, so a process id that the system
// gave to a later process never reports that stranger.
namespace quorvel::platform {

struct ProcessHandle {
  int pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot
  bool operator==(const ProcessHandle&) const = default;
};

// A process by id, 0 for the calling process. ERROR_INVALID_PARAMETER when
// there is none.
Result<ProcessHandle> open_process_handle(int pid);

// Children, their children and so on, parents before their children.
// ERROR_INVALID_PARAMETER when the process itself is gone.
Result<std::vector<ProcessHandle>> process_descendants(const ProcessHandle& process);

// The program file's name, or the kernel's short name when the file cannot
// be read.
Result<std::string> process_name(const ProcessHandle& process);
Result<std::vector<std::string>> process_command_line(const ProcessHandle& process);

// In bytes: the resident set (the working set), the private memory
// (anonymous resident plus swapped out) and the virtual size.
struct ProcessMemory {
  std::uint64_t working_set = 0;
  std::uint64_t private_bytes = 0;
  std::uint64_t virtual_size = 0;
};
Result<ProcessMemory> process_memory(const ProcessHandle& process);

// Processor time used since the start, in seconds.
struct ProcessTimes {
  double user_s = 0.0;
  double kernel_s = 0.0;
};
Result<ProcessTimes> process_times(const ProcessHandle& process);

}  // namespace quorvel::platform
