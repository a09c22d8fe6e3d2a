#pragma once

#include <cstdint>
#include <memory>

// The process and system counters of kernel32 and psapi as far as a usage
// meter reads them: process handles, process times and memory counters, the
// system's processor times and its physical memory. Calls answer like the
// Windows ones: a handle of 0 or false is the only failure signal.
namespace quorvel::platform {

using CounterHandle = std::uint64_t;

struct FILETIME {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
};

// The 100-ns count a FILETIME holds.
inline std::uint64_t filetime_count(const FILETIME& f) {
  return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}
inline FILETIME filetime_of(std::uint64_t count) {
  return {static_cast<std::uint32_t>(count & 0xFFFFFFFFu), static_cast<std::uint32_t>(count >> 32)};
}

struct PROCESS_MEMORY_COUNTERS {
  std::uint32_t cb = 0;
  std::uint32_t PageFaultCount = 0;
  std::uint64_t PeakWorkingSetSize = 0;
  std::uint64_t WorkingSetSize = 0;
  std::uint64_t QuotaPeakPagedPoolUsage = 0;
  std::uint64_t QuotaPagedPoolUsage = 0;
  std::uint64_t QuotaPeakNonPagedPoolUsage = 0;
  std::uint64_t QuotaNonPagedPoolUsage = 0;
  std::uint64_t PagefileUsage = 0;
  std::uint64_t PeakPagefileUsage = 0;
};

struct MEMORYSTATUSEX {
  std::uint32_t dwLength = 0;
  std::uint32_t dwMemoryLoad = 0;
  std::uint64_t ullTotalPhys = 0;
  std::uint64_t ullAvailPhys = 0;
  std::uint64_t ullTotalPageFile = 0;
  std::uint64_t ullAvailPageFile = 0;
  std::uint64_t ullTotalVirtual = 0;
  std::uint64_t ullAvailVirtual = 0;
  std::uint64_t ullAvailExtendedVirtual = 0;
};

inline constexpr std::uint32_t PROCESS_VM_READ = 0x0010;
inline constexpr std::uint32_t PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

class ProcessCounters {
 public:
  virtual ~ProcessCounters() = default;
  // 0 when the process does not exist or may not be opened with `access`.
  // A handle names one process, never a later one that takes over its id.
  virtual CounterHandle OpenProcess(std::uint32_t access, bool inherit, int pid) = 0;
  virtual bool CloseHandle(CounterHandle handle) = 0;
  // Kernel and user time of all threads, and the creation time.
  virtual bool GetProcessTimes(CounterHandle handle, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                               FILETIME* user) = 0;
  // Needs PROCESS_VM_READ beside the limited query right.
  virtual bool GetProcessMemoryInfo(CounterHandle handle, PROCESS_MEMORY_COUNTERS* counters, std::uint32_t cb) = 0;
  // Summed over all processors; kernel time includes the idle time.
  virtual bool GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) = 0;
  virtual bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status) = 0;
  // The logical processors the system reports; 0 when it reports none.
  virtual int logical_processors() = 0;
};

// The one choice of backend: the kernel's process table on this machine.
// Tests build the simulated one (platform/sim/process_counters.h) instead.
std::shared_ptr<ProcessCounters> process_counters();

}  // namespace quorvel::platform
