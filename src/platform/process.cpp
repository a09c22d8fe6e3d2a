#include "platform/process.h"

#include "platform/process_stat.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace quorvel::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// The spawn set-up: no input, both outputs into pipes, its own working
// folder and process group.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup(const ProcessRequest& request, const Pipe& out, const Pipe& err) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    if (!request.working_folder.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, request.working_folder.c_str());
    }
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Reads both pipes until they close or the deadline passes; false on time-out.
bool drain(Pipe& out, Pipe& err, ProcessOutput& output, Clock::time_point deadline) {
  std::array<pollfd, 2> fds{pollfd{out.read, POLLIN, 0}, pollfd{err.read, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output.out, &output.err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Result<ProcessOutput> run_process(const ProcessRequest& request) {
  Pipe out, err;
  if (!out.open() || !err.open()) {
    return Result<ProcessOutput>::failure(ERROR_ACCESS_DENIED, std::strerror(errno));
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int started = 0;
  {
    SpawnSetup setup(request, out, err);
    started = ::posix_spawnp(&pid, request.program.c_str(), &setup.actions, &setup.attributes,
                             argv.data(), environ);
  }
  if (started != 0) return Result<ProcessOutput>::failure(ERROR_FILE_NOT_FOUND, std::strerror(started));
  out.close_write();
  err.close_write();

  ProcessOutput output;
  bool in_time = drain(out, err, output, Clock::now() + request.timeout);
  if (!in_time) ::kill(-pid, SIGKILL);
  output.exit_code = wait_for(pid);
  if (!in_time) {
    output.exit_code = -1;
    return Result<ProcessOutput>{std::move(output), ERROR_TIMEOUT, "timed out"};
  }
  return Result<ProcessOutput>::success(std::move(output));
}

int current_process_id() { return static_cast<int>(::getpid()); }

long current_thread_id() { return ::syscall(SYS_gettid); }

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

namespace {

// The fields of /proc/<pid>/stat after the command name, from the state
// (field 3) on; empty when the process does not exist. The name may hold
// blanks and parentheses, so the fields start after the last ')'.
// Through the system calls: the declarations of this C library lack C
// linkage.
int pidfd_open(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }
int pidfd_send_signal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::uint32_t signal_error() { return errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED; }

// Waits until the process behind the descriptor has ended; false at the
// deadline.
bool ended_by(int pidfd, Clock::time_point deadline) {
  pollfd p{pidfd, POLLIN, 0};
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

}  // namespace

using proc_stat::alive;
using proc_stat::stat_fields;
using proc_stat::START_TIME;

bool process_running(int pid) { return pid > 0 && alive(stat_fields(pid)); }

Result<ProcessIdentity> process_identity(int pid) {
  auto fields = pid > 0 ? stat_fields(pid) : std::vector<std::string>{};
  ProcessIdentity identity{pid, 0, {}};
  if (!alive(fields) || fields.size() <= START_TIME) {
    return Result<ProcessIdentity>::failure(ERROR_INVALID_PARAMETER, "no such process");
  }
  const auto& ticks = fields[START_TIME];
  std::from_chars(ticks.data(), ticks.data() + ticks.size(), identity.start_time);
  std::error_code ec;
  identity.image = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return Result<ProcessIdentity>::failure(ERROR_ACCESS_DENIED, ec.message());
  return Result<ProcessIdentity>::success(std::move(identity));
}

Result<bool> end_process(const ProcessIdentity& identity, std::chrono::milliseconds grace) {
  if (identity.pid <= 0) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no process id");
  // Held by a descriptor, the process cannot be swapped for a later one under
  // the same id between the check and the signals.
  Descriptor held{pidfd_open(identity.pid)};
  if (held.fd < 0) return Result<bool>::failure(signal_error(), std::strerror(errno));
  auto now = process_identity(identity.pid);
  if (!now.ok() || !(now.value == identity)) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, "another process holds that id");
  }
  if (pidfd_send_signal(held.fd, SIGTERM) != 0) {
    return Result<bool>::failure(signal_error(), std::strerror(errno));
  }
  if (ended_by(held.fd, Clock::now() + grace)) return Result<bool>::success(true);
  pidfd_send_signal(held.fd, SIGKILL);
  return Result<bool>::success(false);
}

Result<bool> kill_process(int pid) {
  if (pid <= 0) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no process id");
  if (::kill(pid, SIGKILL) == 0) return Result<bool>::success(true);
  return Result<bool>::failure(signal_error(), std::strerror(errno));
}

}  // namespace quorvel::platform
