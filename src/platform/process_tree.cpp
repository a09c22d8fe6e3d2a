#include "platform/process_tree.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/process_stat.h"

namespace quorvel::platform {
namespace {

using proc_stat::stat_fields;

std::uint64_t zahl_aus(const std::string& text) {
  std::uint64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

std::string ordner(int pid) { return "/proc/" + std::to_string(pid); }

template <class T>
Result<T> weg() {
  return Result<T>::failure(ERROR_INVALID_PARAMETER, "process ended");
}

// The fields of a process that is still the one the handle names.
std::vector<std::string> derselbe(const ProcessHandle& p) {
  auto f = stat_fields(p.pid);
  if (!proc_stat::alive(f) || f.size() <= proc_stat::START_TIME || zahl_aus(f[proc_stat::START_TIME]) != p.start_time)
    return {};
  return f;
}

}  // namespace

Result<ProcessHandle> open_process_handle(int pid) {
  if (pid == 0) pid = static_cast<int>(::getpid());
  auto f = pid > 0 ? stat_fields(pid) : std::vector<std::string>{};
  if (!proc_stat::alive(f) || f.size() <= proc_stat::START_TIME) return weg<ProcessHandle>();
  return Result<ProcessHandle>::success({pid, zahl_aus(f[proc_stat::START_TIME])});
}

Result<std::vector<ProcessHandle>> process_descendants(const ProcessHandle& process) {
  if (derselbe(process).empty()) return weg<std::vector<ProcessHandle>>();
  std::multimap<int, ProcessHandle> kinder;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int pid = 0;
    auto [rest, fehler] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (fehler != std::errc() || rest != name.data() + name.size()) continue;
    auto f = stat_fields(pid);
    if (!proc_stat::alive(f) || f.size() <= proc_stat::START_TIME) continue;
    kinder.emplace(static_cast<int>(zahl_aus(f[proc_stat::PPID])), ProcessHandle{pid, zahl_aus(f[proc_stat::START_TIME])});
  }
  if (ec) return Result<std::vector<ProcessHandle>>::failure(ERROR_ACCESS_DENIED, ec.message());
  std::vector<ProcessHandle> alle;
  std::vector<int> offen{process.pid};
  while (!offen.empty()) {
    const int eltern = offen.back();
    offen.pop_back();
    auto [von, bis] = kinder.equal_range(eltern);
    for (auto it = von; it != bis; ++it) {
      if (it->second.pid == process.pid) continue;
      alle.push_back(it->second);
      offen.push_back(it->second.pid);
    }
  }
  return Result<std::vector<ProcessHandle>>::success(std::move(alle));
}

Result<std::string> process_name(const ProcessHandle& process) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(ordner(process.pid) + "/exe", ec);
  std::string name;
  if (!ec) {
    name = exe.filename().string();
    // A program file replaced while running reads "name (deleted)".
    if (const auto pos = name.rfind(" (deleted)"); pos != std::string::npos && pos + 10 == name.size())
      name.resize(pos);
  } else {
    std::ifstream comm(ordner(process.pid) + "/comm");
    std::getline(comm, name);
  }
  if (derselbe(process).empty()) return weg<std::string>();
  return Result<std::string>::success(std::move(name));
}

Result<std::vector<std::string>> process_command_line(const ProcessHandle& process) {
  std::ifstream datei(ordner(process.pid) + "/cmdline", std::ios::binary);
  std::stringstream roh;
  roh << datei.rdbuf();
  if (derselbe(process).empty()) return weg<std::vector<std::string>>();
  std::vector<std::string> teile;
  std::string text = roh.str();
  std::size_t ab = 0;
  while (ab < text.size()) {
    std::size_t ende = text.find('\0', ab);
    if (ende == std::string::npos) ende = text.size();
    teile.push_back(text.substr(ab, ende - ab));
    ab = ende + 1;
  }
  return Result<std::vector<std::string>>::success(std::move(teile));
}

Result<ProcessMemory> process_memory(const ProcessHandle& process) {
  std::ifstream status(ordner(process.pid) + "/status");
  ProcessMemory m;
  bool gelesen = false;
  std::uint64_t anon = 0;
  std::uint64_t swap = 0;
  for (std::string zeile; std::getline(status, zeile);) {
    std::istringstream z(zeile);
    std::string schluessel;
    std::uint64_t kb = 0;
    if (!(z >> schluessel >> kb)) continue;
    gelesen = true;
    if (schluessel == "VmRSS:") m.working_set = kb * 1024;
    if (schluessel == "RssAnon:") anon = kb * 1024;
    if (schluessel == "VmSwap:") swap = kb * 1024;
    if (schluessel == "VmSize:") m.virtual_size = kb * 1024;
  }
  m.private_bytes = anon + swap;
  if (!gelesen || derselbe(process).empty()) return weg<ProcessMemory>();
  return Result<ProcessMemory>::success(m);
}

Result<ProcessTimes> process_times(const ProcessHandle& process) {
  auto f = derselbe(process);
  if (f.size() <= proc_stat::STIME) return weg<ProcessTimes>();
  static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return Result<ProcessTimes>::success(
      {static_cast<double>(zahl_aus(f[proc_stat::UTIME])) / ticks, static_cast<double>(zahl_aus(f[proc_stat::STIME])) / ticks});
}

}  // namespace quorvel::platform
