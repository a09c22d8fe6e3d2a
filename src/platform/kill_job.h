#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/result.h"

// Job objects with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, in the steps Windows
// has: create, set the limit, open the process, assign it.
//
// Here a process belongs to a job in one of two ways:
//  - a running child of ours started with `die_with_parent`
//    (platform/child_process.h): its parent-death signal ends it with this
//    process, a crash included;
//  - a process in the job's process group, which a child joins before its
//    program runs (`ChildRequest::join_group` = job_process_group()). A small
//    keeper process leads that group and holds the read end of a pipe whose
//    only write end is ours; when the pipe closes - close_job, or this
//    process ending in any way - the keeper kills the whole group, so what a
//    child started itself ends with it too.
// Any other process is refused with ERROR_ACCESS_DENIED, as Windows refuses
// a process it may not move.
namespace quorvel::platform {

using JobHandle = std::uint64_t;  // 0 stands for no handle

struct ProcessHandle {
  int pid = 0;
};

enum class JobStep { Create, SetInformation, OpenProcess, Assign, BreakAway };

// Like CreateJobObjectW without security attributes and name.
Result<JobHandle> create_job_object();
// Like SetInformationJobObject with JobObjectExtendedLimitInformation whose
// only limit is JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE.
Result<bool> set_kill_on_job_close(JobHandle job);
// Like OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE): error
// ERROR_INVALID_PARAMETER (87) when no such process runs.
Result<ProcessHandle> open_process_for_job(int pid);
Result<bool> assign_process_to_job_object(JobHandle job, ProcessHandle process);
// Closing the last handle of a kill-on-close job ends its processes.
void close_job(JobHandle job);
// The process group a child joins to belong to the kill-on-close `job`;
// ERROR_INVALID_PARAMETER for no such job or one without the limit.
Result<int> job_process_group(JobHandle job);

// Like IsProcessInJob(GetCurrentProcess(), NULL, &in_job): whether this
// process ends together with the one that started it, as a member of a
// kill-on-close job does (here: its parent-death signal is set).
Result<bool> current_process_in_job();
// Whether a process started now may leave this process's job, as
// CREATE_BREAKAWAY_FROM_JOB asks: a child never inherits the parent-death
// signal, so it may, unless the fault seam refuses it (ERROR_ACCESS_DENIED,
// as a job without JOB_OBJECT_LIMIT_BREAKAWAY_OK answers).
Result<bool> break_away_from_job();

// How many jobs are open, and the processes assigned to one (for tests and
// diagnostics).
std::size_t open_job_count();
std::vector<int> job_members(JobHandle job);

// Test seam: a non-zero Windows error code makes that step fail with it.
using JobFaultInjector = std::function<std::uint32_t(JobStep)>;
void set_job_fault_injector(JobFaultInjector injector);

}  // namespace quorvel::platform
