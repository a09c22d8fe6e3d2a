#include "platform/kill_job.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <mutex>

#include "platform/child_process.h"
#include "platform/process.h"

namespace quorvel::platform {
namespace {

struct Job {
  bool kill_on_close = false;
  std::vector<int> members;
  int keeper = 0;       // leads the job's process group
  int keeper_pipe = -1;  // our write end; closing it ends the group
};

// Runs in the forked keeper: only async-signal-safe calls. It waits for the
// end of the pipe, whichever way ours closes, then kills its group, itself
// last.
[[noreturn]] void keep(int pipe_read) {
  ::setpgid(0, 0);
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  if (pipe_read != 3) {
    ::dup2(pipe_read, 3);
  }
  // Nothing else of ours stays open here: a pipe held by the keeper would
  // never report its end to a reader.
  ::syscall(SYS_close_range, 0U, 2U, 0U);
  ::syscall(SYS_close_range, 4U, ~0U, 0U);
  char byte = 0;
  while (true) {
    ssize_t n = ::read(3, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::kill(-::getpid(), SIGKILL);
  ::_exit(0);
}

// The keeper of a new job's group, or an error text.
Result<Job> start_keeper() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Result<Job>::failure(ERROR_NOT_ENOUGH_MEMORY, std::strerror(errno));
  pid_t pid = ::fork();
  if (pid == 0) keep(fds[0]);
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return Result<Job>::failure(ERROR_NOT_ENOUGH_MEMORY, std::strerror(errno));
  }
  // Also here, so a child may join the group as soon as this returns.
  ::setpgid(pid, pid);
  Job job;
  job.keeper = pid;
  job.keeper_pipe = fds[1];
  return Result<Job>::success(std::move(job));
}

void end_keeper(const Job& job) {
  if (job.keeper <= 0) return;
  ::close(job.keeper_pipe);
  // The keeper ends at once once its pipe closes; reaped so no zombie stays.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, job.keeper, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, 2000) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
  }
  ::waitpid(job.keeper, nullptr, WNOHANG);
}

// Function statics: a job may be made while static objects of other files
// are still being set up (a helper process started by a test).
struct Table {
  std::mutex mutex;
  std::map<JobHandle, Job> jobs;
  JobHandle next_handle = 1;
  JobFaultInjector injector;
};

Table& table() {
  static Table instance;
  return instance;
}

std::uint32_t fault(JobStep step) {
  std::lock_guard lock(table().mutex);
  return table().injector ? table().injector(step) : 0;
}

}  // namespace

Result<JobHandle> create_job_object() {
  if (auto code = fault(JobStep::Create)) return Result<JobHandle>::failure(code, "injected");
  std::lock_guard lock(table().mutex);
  JobHandle handle = table().next_handle++;
  table().jobs[handle] = Job{};
  return Result<JobHandle>::success(handle);
}

Result<bool> set_kill_on_job_close(JobHandle job) {
  if (auto code = fault(JobStep::SetInformation)) return Result<bool>::failure(code, "injected");
  std::lock_guard lock(table().mutex);
  auto it = table().jobs.find(job);
  if (it == table().jobs.end()) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no such job");
  if (it->second.keeper == 0) {
    auto keeper = start_keeper();
    if (!keeper.ok()) return Result<bool>::failure(keeper.last_error, keeper.error_text);
    it->second.keeper = keeper.value.keeper;
    it->second.keeper_pipe = keeper.value.keeper_pipe;
  }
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
  std::lock_guard lock(table().mutex);
  auto it = table().jobs.find(job);
  if (it == table().jobs.end() || !it->second.kill_on_close) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no kill-on-close job");
  }
  const bool in_group = it->second.keeper > 0 && ::getpgid(process.pid) == it->second.keeper;
  if (!in_group && !dies_with_this_process(process.pid)) {
    return Result<bool>::failure(ERROR_ACCESS_DENIED, "not a child that ends with this process");
  }
  it->second.members.push_back(process.pid);
  return Result<bool>::success(true);
}

void close_job(JobHandle job) {
  std::vector<int> members;
  Job closed;
  {
    std::lock_guard lock(table().mutex);
    auto it = table().jobs.find(job);
    if (it == table().jobs.end()) return;
    if (it->second.kill_on_close) members = it->second.members;
    closed = it->second;
    table().jobs.erase(it);
  }
  end_keeper(closed);
  for (int pid : members) {
    if (dies_with_this_process(pid)) kill_process(pid);
  }
}

Result<int> job_process_group(JobHandle job) {
  std::lock_guard lock(table().mutex);
  auto it = table().jobs.find(job);
  if (it == table().jobs.end() || !it->second.kill_on_close || it->second.keeper <= 0) {
    return Result<int>::failure(ERROR_INVALID_PARAMETER, "no kill-on-close job");
  }
  return Result<int>::success(it->second.keeper);
}

std::size_t open_job_count() {
  std::lock_guard lock(table().mutex);
  return table().jobs.size();
}

std::vector<int> job_members(JobHandle job) {
  std::lock_guard lock(table().mutex);
  auto it = table().jobs.find(job);
  return it == table().jobs.end() ? std::vector<int>{} : it->second.members;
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
  std::lock_guard lock(table().mutex);
  table().injector = std::move(new_injector);
}

}  // namespace quorvel::platform
