#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/result.h"

// Long-lived child processes (servers), like CreateProcessW with
// CREATE_NO_WINDOW and a priority class. Every child runs in a process group
// of its own, so ending it ends anything it started.
//
// A child marked `die_with_parent` is what a job with
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE gives on Windows: it receives SIGKILL
// when this process ends for any reason, a crash included. Linux sends that
// signal when the *thread* that started the child ends, so every child is
// started from one starter thread that lives as long as the process.
namespace quorvel::platform {

// Exit codes as Windows reports them where the meaning is the same: the
// dynamic loader of this system ends a program whose libraries it cannot
// bind with 127, which is what STATUS_DLL_NOT_FOUND says on Windows.
inline constexpr std::uint32_t STATUS_DLL_NOT_FOUND = 0xC0000135;

// An open file that children append their output to (a file handle).
class AppendFile {
 public:
  // Opens (creating) `path` for appending; ERROR_PATH_NOT_FOUND or
  // ERROR_ACCESS_DENIED with the system's text on failure.
  static Result<std::shared_ptr<AppendFile>> open(const std::filesystem::path& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  int descriptor() const { return fd_; }

 private:
  explicit AppendFile(int fd) : fd_(fd) {}
  int fd_;
};

struct ChildRequest {
  std::filesystem::path program;  // a path; no search-path lookup
  std::vector<std::string> arguments;
  std::filesystem::path working_folder;  // empty: the caller's
  // Standard output and error: appended to this file, else the null device.
  std::shared_ptr<AppendFile> output;
  bool input_null = false;  // else inherited
  bool above_normal_priority = false;  // best effort: refused without the right
  bool die_with_parent = false;
  // A session of its own (setsid) in place of the process group: the child
  // outlives a signal to our whole group or session, a kill of the
  // application's group included. Not with die_with_parent.
  bool new_session = false;
  // Variables whose names begin with one of these are left out of the
  // child's environment (a server whose command line is its whole
  // configuration must not pick up the user's overrides).
  std::vector<std::string> drop_environment = {};
  // Variables set for the child alone, over any of the same name: a secret a
  // server takes from its environment stays out of its command line, which
  // every local user can read.
  std::vector<std::pair<std::string, std::string>> set_environment = {};
  // The child's whole environment in place of ours ("NAME=value" each);
  // absent: ours, shaped by the two fields above.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  // Descriptors the caller owns that become the child's standard output and
  // error, or its standard input (a pipe's ends); -1: the fields above.
  int output_descriptor = -1;
  int input_descriptor = -1;
  // A process group to join before the program runs, in place of a group of
  // its own (a kill-on-close job's, platform/kill_job.h); 0: its own. When
  // the group is gone by then, the child keeps a group of its own.
  int join_group = 0;
};

class Child {
 public:
  // `pidfd` (owned; -1: none) names exactly this process, whatever later
  // takes over its id.
  explicit Child(int pid, int pidfd = -1) : pid_(pid), pidfd_(pidfd) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // Readable once the child has ended, for a caller that waits on events;
  // -1 where the system offers none.
  int pidfd() const { return pidfd_; }
  // The exit code once the child has ended, absent while it runs. A child
  // ended by a signal reports 128 + the signal number. Safe from any thread.
  std::optional<std::int64_t> exit_code();
  // Waits up to `timeout` for the end; true when it has ended.
  bool wait(std::chrono::milliseconds timeout);
  // The same, timed by `clock`.
  bool wait(std::chrono::milliseconds timeout, Clock& clock);
  // Asks the child to end (SIGTERM to its group); it may refuse.
  void terminate();
  // Ends it at once (SIGKILL to its group), like TerminateProcess.
  void kill();

 private:
  std::optional<std::int64_t> poll_locked();
  void signal(int number);

  int pid_;
  int pidfd_;
  // Reaping and signalling happen under one lock: once the id is reaped it
  // may belong to anybody, so no signal may follow the reap.
  std::mutex mutex_;
  std::optional<std::int64_t> code_;
};

// Starts the child from the starter thread. ERROR_FILE_NOT_FOUND when the
// program does not exist or cannot be run, with the system's text.
Result<std::shared_ptr<Child>> start_child(const ChildRequest& request);

// True for a running child of ours that was started with `die_with_parent`.
bool dies_with_this_process(int pid);

}  // namespace quorvel::platform
