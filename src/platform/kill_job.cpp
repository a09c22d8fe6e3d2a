#include "platform/kill_job.h"

#include <sys/prctl.h>

#include <map>
#include <mutex>

#include "platform/child_process.h"
#include "platform/process.h"

namespace quorvel::platform {
namespace {

struct Job {
  bool kill_on_close = false;
  std::vector<int> members;
};

std::mutex mutex;
std::map<JobHandle, Job> jobs;
JobHandle next_handle = 1;
JobFaultInjector injector;

std::uint32_t fault(JobStep step) {
  std::lock_guard lock(mutex);
  return injector ? injector(step) : 0;
}

}  // namespace

Result<JobHandle> create_job_object() {
  if (auto code = fault(JobStep::Create)) return Result<JobHandle>::failure(code, "injected");
  std::lock_guard lock(mutex);
  JobHandle handle = next_handle++;
  jobs[handle] = Job{};
  return Result<JobHandle>::success(handle);
}

Result<bool> set_kill_on_job_close(JobHandle job) {
  if (auto code = fault(JobStep::SetInformation)) return Result<bool>::failure(code, "injected");
  std::lock_guard lock(mutex);
  auto it = jobs.find(job);
  if (it == jobs.end()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no such job");
  it->second.kill_on_close = true;
  return Result<bool>::success(true);
}

Result<ProcessHandle> open_process_for_job(int pid) {
  if (auto code = fault(JobStep::OpenProcess)) return Result<ProcessHandle>::failure(code, "injected");
  if (!process_running(pid)) return Result<ProcessHandle>::failure(ERROR_INVALID_PARAMETER, "no such process");
  return Result<ProcessHandle>::success(ProcessHandle{pid});
}

Result<bool> assign_process_to_job_object(JobHandle job, ProcessHandle process) {
  if (auto code = fault(JobStep::Assign)) return Result<bool>::failure(code, "injected");
  std::lock_guard lock(mutex);
  auto it = jobs.find(job);
  if (it == jobs.end() || !it->second.kill_on_close) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no kill-on-close job");
  }
  if (!dies_with_this_process(process.pid)) {
    return Result<bool>::failure(ERROR_ACCESS_DENIED, "not a child that ends with this process");
  }
  it->second.members.push_back(process.pid);
  return Result<bool>::success(true);
}

void close_job(JobHandle job) {
  std::vector<int> members;
  {
    std::lock_guard lock(mutex);
    auto it = jobs.find(job);
    if (it == jobs.end()) return;
    if (it->second.kill_on_close) members = it->second.members;
    jobs.erase(it);
  }
  for (int pid : members) kill_process(pid);
}

std::size_t open_job_count() {
  std::lock_guard lock(mutex);
  return jobs.size();
}

std::vector<int> job_members(JobHandle job) {
  std::lock_guard lock(mutex);
  auto it = jobs.find(job);
  return it == jobs.end() ? std::vector<int>{} : it->second.members;
}

namespace {

// The parent-death signal belongs to each thread and a new thread starts
// without it, so it is read once on the main thread, while the program
// loads; the calling thread's own counts as well.
int parent_death_signal() {
  int signal = 0;
  return ::prctl(PR_GET_PDEATHSIG, &signal) == 0 ? signal : 0;
}
const int signal_at_start = parent_death_signal();

}  // namespace

Result<bool> current_process_in_job() {
  return Result<bool>::success(signal_at_start != 0 || parent_death_signal() != 0);
}

Result<bool> break_away_from_job() {
  if (auto code = fault(JobStep::BreakAway)) return Result<bool>::failure(code, "injected");
  return Result<bool>::success(true);
}

void set_job_fault_injector(JobFaultInjector new_injector) {
  std::lock_guard lock(mutex);
  injector = std::move(new_injector);
}

}  // namespace quorvel::platform
