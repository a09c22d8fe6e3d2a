#include "platform/process_list.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

int pidfd_oeffnen(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

fs::path exe_von(int pid) {
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  if (ec) return {};
  static const std::string GELOESCHT = " (deleted)";
  if (exe.size() > GELOESCHT.size() && exe.ends_with(GELOESCHT)) exe.resize(exe.size() - GELOESCHT.size());
  return exe;
}

int eltern_von(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  if (!std::getline(in, zeile)) return -1;
  // The name in parentheses may hold blanks and parentheses itself.
  const auto zu = zeile.rfind(')');
  if (zu == std::string::npos) return -1;
  std::istringstream rest(zeile.substr(zu + 1));
  std::string zustand;
  int eltern = -1;
  rest >> zustand >> eltern;
  return eltern;
}

}  // namespace

ListedProcess::ListedProcess(int pid, int pidfd, fs::path exe) : pid_(pid), pidfd_(pidfd), exe_(std::move(exe)) {}

ListedProcess::~ListedProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ListedProcess::ended() const {
  pollfd p{pidfd_, POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;
}

Result<std::vector<std::shared_ptr<ListedProcess>>> list_processes() {
  using R = Result<std::vector<std::shared_ptr<ListedProcess>>>;
  const int probe = pidfd_oeffnen(::getpid());
  if (probe < 0) return R::failure(ERROR_CALL_NOT_IMPLEMENTED, "no process descriptors");
  ::close(probe);
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return R::failure(ERROR_CALL_NOT_IMPLEMENTED, "no process table");
  std::vector<std::shared_ptr<ListedProcess>> aus;
  while (dirent* e = ::readdir(dir)) {
    char* ende = nullptr;
    const long pid = std::strtol(e->d_name, &ende, 10);
    if (ende == e->d_name || *ende != '\0' || pid <= 0) continue;
    const int fd = pidfd_oeffnen(static_cast<int>(pid));
    if (fd < 0) continue;
    auto p = std::make_shared<ListedProcess>(static_cast<int>(pid), fd, exe_von(static_cast<int>(pid)));
    // Ended between the descriptor and the file name: the name may be a
    // later process's, so it is not kept.
    if (p->ended()) continue;
    aus.push_back(std::move(p));
  }
  ::closedir(dir);
  return R::success(std::move(aus));
}

Result<std::vector<int>> own_process_chain() {
  std::vector<int> kette{::getpid()};
  for (int pid = ::getppid(); pid > 0 && kette.size() < 4096; pid = eltern_von(pid)) {
    kette.push_back(pid);
    if (pid == 1) break;
  }
  return Result<std::vector<int>>::success(std::move(kette));
}

Result<bool> signal_listed(const ListedProcess& process, bool kill) {
  if (process.ended() || process.exe().empty() || exe_von(process.pid()) != process.exe()) {
    return Result<bool>::failure(ERROR_INVALID_PARAMETER, "no longer that process");
  }
  if (::syscall(SYS_pidfd_send_signal, process.pidfd(), kill ? SIGKILL : SIGTERM, nullptr, 0) != 0) {
    return Result<bool>::failure(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER, "signal refused");
  }
  return Result<bool>::success(true);
}

std::vector<std::shared_ptr<ListedProcess>> wait_listed(const std::vector<std::shared_ptr<ListedProcess>>& processes,
                                                        std::chrono::milliseconds timeout) {
  const auto ende = std::chrono::steady_clock::now() + timeout;
  std::vector<std::shared_ptr<ListedProcess>> offen = processes;
  while (!offen.empty()) {
    std::vector<std::shared_ptr<ListedProcess>> noch;
    for (auto& p : offen) {
      if (!p->ended()) noch.push_back(p);
    }
    offen.swap(noch);
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (offen.empty() || rest.count() <= 0) break;
    std::vector<pollfd> fds;
    for (auto& p : offen) fds.push_back(pollfd{p->pidfd(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(rest.count()));
  }
  return offen;
}

Result<std::vector<ProcessName>> process_names() {
  DIR* proc = ::opendir("/proc");
  if (!proc) return Result<std::vector<ProcessName>>::failure(ERROR_CALL_NOT_IMPLEMENTED, "no process table");
  std::vector<ProcessName> out;
  while (const dirent* e = ::readdir(proc)) {
    char* ende = nullptr;
    const long pid = std::strtol(e->d_name, &ende, 10);
    if (pid <= 0 || *ende != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/comm");
    std::string name;
    // A process that ended since the listing has no name left: it is gone.
    if (!std::getline(in, name)) continue;
    out.push_back({static_cast<int>(pid), std::move(name)});
  }
  ::closedir(proc);
  return Result<std::vector<ProcessName>>::success(std::move(out));
}

}  // namespace quorvel::platform
