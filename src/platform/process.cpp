#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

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

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

namespace {

// The state letter of /proc/<pid>/stat, 0 when the process does not exist.
char process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return 0;
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

Result<bool> send_signal(int pid, int signal) {
  if (pid <= 0) return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no process id");
  if (::kill(pid, signal) == 0) return Result<bool>::success(true);
  auto code = errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
  return Result<bool>::failure(code, std::strerror(errno));
}

}  // namespace

bool process_running(int pid) {
  if (pid <= 0) return false;
  char state = process_state(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

Result<std::string> process_image_name(int pid) {
  if (!process_running(pid)) return Result<std::string>::failure(ERROR_INVALID_PARAMETER, "no such process");
  std::error_code ec;
  auto image = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (!ec) return Result<std::string>::success(image.filename().string());
  // Without the right to follow the link the short command name still tells.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (std::getline(comm, name)) return Result<std::string>::success(name);
  return Result<std::string>::failure(ERROR_ACCESS_DENIED, ec.message());
}

Result<bool> terminate_process(int pid) { return send_signal(pid, SIGTERM); }

Result<bool> kill_process(int pid) { return send_signal(pid, SIGKILL); }

bool wait_process_end(int pid, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (process_running(pid)) {
    int status = 0;
    ::waitpid(pid, &status, WNOHANG);  // reaps it when it is a child of ours
    if (Clock::now() >= deadline) return !process_running(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quorvel::platform
