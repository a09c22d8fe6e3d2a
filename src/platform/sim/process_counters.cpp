#include "platform/sim/process_counters.h"

#include <cmath>

namespace quorvel::platform::sim {
namespace {

FILETIME sekunden(double s) { return filetime_of(static_cast<std::uint64_t>(std::llround(s * 1e7))); }

}  // namespace

void SimProcessCounters::set_process(int pid, Process p) {
  const std::lock_guard lock(lock_);
  auto it = processes_.find(pid);
  if (it == processes_.end()) {
    processes_[pid] = {p, ++next_generation_};
    return;
  }
  it->second.process = p;
}

void SimProcessCounters::end_process(int pid) {
  const std::lock_guard lock(lock_);
  processes_.erase(pid);
}

void SimProcessCounters::set_system_times(std::optional<SystemTimes> times) {
  const std::lock_guard lock(lock_);
  system_ = times;
}

void SimProcessCounters::set_total_physical(std::optional<std::uint64_t> bytes) {
  const std::lock_guard lock(lock_);
  total_physical_ = bytes;
}

void SimProcessCounters::set_logical_processors(int n) {
  const std::lock_guard lock(lock_);
  logical_ = n;
}

std::vector<std::pair<int, std::uint32_t>> SimProcessCounters::opens() const {
  const std::lock_guard lock(lock_);
  return opens_;
}

int SimProcessCounters::closes() const {
  const std::lock_guard lock(lock_);
  return closes_;
}

int SimProcessCounters::open_handles() const {
  const std::lock_guard lock(lock_);
  return static_cast<int>(handles_.size());
}

const SimProcessCounters::Entry* SimProcessCounters::entry_of(const Handle& h) const {
  const auto it = processes_.find(h.pid);
  return it == processes_.end() || it->second.generation != h.generation ? nullptr : &it->second;
}

CounterHandle SimProcessCounters::OpenProcess(std::uint32_t access, bool, int pid) {
  const std::lock_guard lock(lock_);
  opens_.emplace_back(pid, access);
  const auto it = processes_.find(pid);
  if (it == processes_.end()) return 0;
  const Process& p = it->second.process;
  const bool darf = (access & PROCESS_VM_READ) ? p.opens_full : (p.opens_full || p.opens_limited);
  if (!darf) return 0;
  const CounterHandle h = ++next_handle_;
  handles_[h] = {pid, it->second.generation, access};
  return h;
}

bool SimProcessCounters::CloseHandle(CounterHandle handle) {
  const std::lock_guard lock(lock_);
  if (handles_.erase(handle) == 0) return false;
  ++closes_;
  return true;
}

bool SimProcessCounters::GetProcessTimes(CounterHandle handle, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                                         FILETIME* user) {
  const std::lock_guard lock(lock_);
  const auto h = handles_.find(handle);
  if (h == handles_.end()) return false;
  const Entry* e = entry_of(h->second);
  if (!e || e->process.times_fail) return false;
  if (creation) *creation = filetime_of(e->generation);
  if (exit) *exit = FILETIME{};
  if (kernel) *kernel = sekunden(e->process.kernel_s);
  if (user) *user = sekunden(e->process.user_s);
  return true;
}

bool SimProcessCounters::GetProcessMemoryInfo(CounterHandle handle, PROCESS_MEMORY_COUNTERS* counters,
                                              std::uint32_t cb) {
  const std::lock_guard lock(lock_);
  const auto h = handles_.find(handle);
  if (h == handles_.end() || !counters || cb < sizeof(PROCESS_MEMORY_COUNTERS)) return false;
  const Entry* e = entry_of(h->second);
  if (!e || e->process.memory_fails || !(h->second.access & PROCESS_VM_READ)) return false;
  counters->WorkingSetSize = e->process.working_set;
  counters->PagefileUsage = e->process.pagefile;
  return true;
}

bool SimProcessCounters::GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  const std::lock_guard lock(lock_);
  if (!system_) return false;
  if (idle) *idle = sekunden(system_->idle_s);
  if (kernel) *kernel = sekunden(system_->kernel_s);
  if (user) *user = sekunden(system_->user_s);
  return true;
}

bool SimProcessCounters::GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  const std::lock_guard lock(lock_);
  if (!total_physical_ || !status || status->dwLength < sizeof(MEMORYSTATUSEX)) return false;
  status->ullTotalPhys = *total_physical_;
  return true;
}

int SimProcessCounters::logical_processors() {
  const std::lock_guard lock(lock_);
  return logical_;
}

}  // namespace quorvel::platform::sim
