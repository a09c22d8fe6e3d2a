#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/process_counters.h"

// Simulated process and system counters: processes with times and memory
// that a test sets, and the ways Windows refuses them.
namespace quorvel::platform::sim {

class SimProcessCounters final : public ProcessCounters {
 public:
  struct Process {
    double kernel_s = 0.0;
    double user_s = 0.0;
    std::uint64_t working_set = 0;
    std::uint64_t pagefile = 0;
    bool opens_full = true;       // with PROCESS_VM_READ (0x1010)
    bool opens_limited = true;    // with the limited query right alone (0x1000)
    bool memory_fails = false;    // GetProcessMemoryInfo refuses every handle
    bool times_fail = false;      // GetProcessTimes refuses every handle
  };
  struct SystemTimes {
    double idle_s = 0.0;
    double kernel_s = 0.0;  // includes idle, as on Windows
    double user_s = 0.0;
  };

  // A process that ends and one that takes its id later are two entries:
  // handles of the first never reach the second.
  void set_process(int pid, Process p);
  void end_process(int pid);
  void set_system_times(std::optional<SystemTimes> times);
  void set_total_physical(std::optional<std::uint64_t> bytes);
  void set_logical_processors(int n);

  // Every OpenProcess as (pid, access), in call order.
  std::vector<std::pair<int, std::uint32_t>> opens() const;
  int closes() const;
  int open_handles() const;

  CounterHandle OpenProcess(std::uint32_t access, bool inherit, int pid) override;
  bool CloseHandle(CounterHandle handle) override;
  bool GetProcessTimes(CounterHandle handle, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                       FILETIME* user) override;
  bool GetProcessMemoryInfo(CounterHandle handle, PROCESS_MEMORY_COUNTERS* counters, std::uint32_t cb) override;
  bool GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) override;
  bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status) override;
  int logical_processors() override;

 private:
  struct Entry {
    Process process;
    std::uint64_t generation = 0;
  };
  struct Handle {
    int pid = 0;
    std::uint64_t generation = 0;
    std::uint32_t access = 0;
  };
  const Entry* entry_of(const Handle& h) const;

  mutable std::mutex lock_;
  std::map<int, Entry> processes_;
  std::map<CounterHandle, Handle> handles_;
  std::vector<std::pair<int, std::uint32_t>> opens_;
  std::optional<SystemTimes> system_;
  std::optional<std::uint64_t> total_physical_;
  int logical_ = 1;
  int closes_ = 0;
  CounterHandle next_handle_ = 0;
  std::uint64_t next_generation_ = 0;
};

}  // namespace quorvel::platform::sim
