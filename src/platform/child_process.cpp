#include "platform/child_process.h"

#include <algorithm>

#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace quorvel::platform {
namespace {

constexpr int LADER_FEHLER = 127;

std::int64_t windows_code(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == LADER_FEHLER ? static_cast<std::int64_t>(STATUS_DLL_NOT_FOUND) : code;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Children whose owner let go of them before they ended: reaped later, so
// none is left as a zombie.
// Function statics: children may be started while static objects of other
// files are still being set up.
struct Registers {
  std::mutex mutex;
  std::vector<int> dropped;
  std::set<int> kill_on_close;
};

Registers& registers() {
  static Registers instance;
  return instance;
}

void reap_dropped() {
  std::lock_guard lock(registers().mutex);
  std::erase_if(registers().dropped, [](int pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    bool reaped = r == pid || (r < 0 && errno == ECHILD);
    // A reaped id may be reused by anybody: it no longer stands for our child.
    if (reaped) registers().kill_on_close.erase(pid);
    return reaped;
  });
}

struct Prepared {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  std::string folder;
  int output = -1;
  int input = -1;
  int join_group = 0;
  bool input_null = false;
  bool above_normal = false;
  bool die_with_parent = false;
  bool new_session = false;
  // Empty: the parent's environment as it is.
  std::vector<std::string> environment;
  std::vector<char*> envp;
};

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void become_child(const Prepared& p, pid_t parent, int report) {
  if (p.new_session) {
    ::setsid();
  } else if (p.join_group <= 0 || ::setpgid(0, p.join_group) != 0) {
    ::setpgid(0, 0);
  }
  if (p.die_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  }
  if (p.input >= 0) {
    ::dup2(p.input, 0);
  } else if (p.input_null) {
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, 0);
  }
  int out = p.output >= 0 ? p.output : ::open("/dev/null", O_WRONLY);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  if (p.above_normal) ::setpriority(PRIO_PROCESS, 0, -5);
  if (!p.folder.empty() && ::chdir(p.folder.c_str()) != 0) {
    int e = errno;
    [[maybe_unused]] auto n = ::write(report, &e, sizeof e);
    ::_exit(LADER_FEHLER);
  }
  // No handle of ours reaches the server, only the redirected output.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  if (p.envp.empty()) {
    ::execv(p.program.c_str(), p.argv.data());
  } else {
    ::execve(p.program.c_str(), p.argv.data(), p.envp.data());
  }
  int e = errno;
  [[maybe_unused]] auto n = ::write(report, &e, sizeof e);
  ::_exit(LADER_FEHLER);
}

Result<std::shared_ptr<Child>> spawn(Prepared& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return Result<std::shared_ptr<Child>>::failure(ERROR_ACCESS_DENIED, std::strerror(errno));
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) become_child(p, parent, fds[1]);
  // Also here, so a kill right after start meets the group; a group leader
  // could no longer make a session of its own.
  if (pid > 0 && !p.new_session && (p.join_group <= 0 || ::setpgid(pid, p.join_group) != 0)) ::setpgid(pid, pid);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return Result<std::shared_ptr<Child>>::failure(ERROR_ACCESS_DENIED, std::strerror(errno));
  }
  int child_errno = 0;
  ssize_t n = 0;
  while ((n = ::read(fds[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  if (n > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Result<std::shared_ptr<Child>>::failure(ERROR_FILE_NOT_FOUND,
                                                   p.program + ": " + std::strerror(child_errno));
  }
  if (p.die_with_parent) {
    std::lock_guard lock(registers().mutex);
    registers().kill_on_close.insert(pid);
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return Result<std::shared_ptr<Child>>::success(std::make_shared<Child>(pid, pidfd));
}

// The one thread that starts every child, for the parent-death signal.
class Starter {
 public:
  Starter() : thread_([this](std::stop_token stop) { run(stop); }) {}

  Result<std::shared_ptr<Child>> start(Prepared& p) {
    std::packaged_task<Result<std::shared_ptr<Child>>()> task([&p] { return spawn(p); });
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  void run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      wake_.wait_for(lock, stop, std::chrono::seconds(1), [this] { return !queue_.empty(); });
      while (!queue_.empty()) {
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
      }
      lock.unlock();
      reap_dropped();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::packaged_task<Result<std::shared_ptr<Child>>()>> queue_;
  std::jthread thread_;
};

Starter& starter() {
  static Starter instance;
  return instance;
}

}  // namespace

Result<std::shared_ptr<AppendFile>> AppendFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    auto code = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
    return Result<std::shared_ptr<AppendFile>>::failure(code, std::strerror(errno));
  }
  return Result<std::shared_ptr<AppendFile>>::success(std::shared_ptr<AppendFile>(new AppendFile(fd)));
}

AppendFile::~AppendFile() { ::close(fd_); }

Child::~Child() {
  if (pidfd_ >= 0) ::close(pidfd_);
  if (code_) return;
  std::lock_guard lock(registers().mutex);
  registers().dropped.push_back(pid_);
}

std::optional<std::int64_t> Child::exit_code() {
  std::lock_guard lock(mutex_);
  return poll_locked();
}

std::optional<std::int64_t> Child::poll_locked() {
  if (code_) return code_;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    code_ = windows_code(status);
  } else if (r < 0 && errno == ECHILD) {
    code_ = -1;
  }
  if (code_) {
    std::lock_guard lock(registers().mutex);
    registers().kill_on_close.erase(pid_);
  }
  return code_;
}


bool Child::wait(std::chrono::milliseconds timeout) {
  if (pidfd_ < 0) return wait(timeout, *system_clock());
  // The end itself wakes the wait; no polling.
  pollfd p{pidfd_, POLLIN, 0};
  int r = 0;
  while ((r = ::poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
  }
  return exit_code().has_value();
}

bool Child::wait(std::chrono::milliseconds timeout, Clock& clock) {
  const Micros deadline = clock.now() + timeout;
  while (!exit_code()) {
    const Micros rest = deadline - clock.now();
    if (rest <= Micros{0}) return false;
    clock.sleep_for(std::min<Micros>(rest, std::chrono::milliseconds(5)));
  }
  return true;
}

void Child::signal(int number) {
  std::lock_guard lock(mutex_);
  if (poll_locked()) return;
  ::kill(-pid_, number);
  // Not reaped yet, so the id is still ours; the pidfd makes sure of it.
  if (pidfd_ < 0 || ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0) != 0) ::kill(pid_, number);
}

void Child::terminate() { signal(SIGTERM); }

void Child::kill() { signal(SIGKILL); }

bool dies_with_this_process(int pid) {
  {
    std::lock_guard lock(registers().mutex);
    if (!registers().kill_on_close.contains(pid)) return false;
  }
  return process_running(pid);
}

Result<std::shared_ptr<Child>> start_child(const ChildRequest& request) {
  Prepared p;
  p.program = request.program.string();
  p.arguments = request.arguments;
  p.argv.push_back(p.program.data());
  for (auto& argument : p.arguments) p.argv.push_back(argument.data());
  p.argv.push_back(nullptr);
  p.folder = request.working_folder.string();
  p.output = request.output ? request.output->descriptor() : request.output_descriptor;
  p.input = request.input_descriptor;
  p.join_group = request.join_group;
  p.input_null = request.input_null;
  p.above_normal = request.above_normal_priority;
  p.die_with_parent = request.die_with_parent;
  p.new_session = request.new_session && !request.die_with_parent;
  if (request.environment) {
    p.environment = *request.environment;
    for (auto& eintrag : p.environment) p.envp.push_back(eintrag.data());
    p.envp.push_back(nullptr);
  } else if (!request.drop_environment.empty() || !request.set_environment.empty()) {
    // Built here, before the fork: the child may only make async-signal-safe calls.
    for (char** e = environ; *e; ++e) {
      const std::string_view eintrag(*e);
      const bool weg = std::any_of(request.drop_environment.begin(), request.drop_environment.end(),
                                   [&](const std::string& anfang) { return eintrag.starts_with(anfang); }) ||
                       std::any_of(request.set_environment.begin(), request.set_environment.end(),
                                   [&](const auto& neu) { return eintrag.starts_with(neu.first + "="); });
      if (!weg) p.environment.emplace_back(eintrag);
    }
    for (const auto& [name, wert] : request.set_environment) p.environment.push_back(name + "=" + wert);
    for (auto& eintrag : p.environment) p.envp.push_back(eintrag.data());
    p.envp.push_back(nullptr);
  }
  reap_dropped();
  return starter().start(p);
}

}  // namespace quorvel::platform
