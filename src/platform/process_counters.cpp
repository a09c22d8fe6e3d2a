#include "platform/process_counters.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cpu_info.h"
#include "platform/memory_status.h"
#include "platform/process_stat.h"
#include "platform/process_times.h"

// The Linux counters on /proc. A handle keeps the process's /proc folder
// open: files read through it belong to that process only, and fail once it
// has gone even when its id is taken again; the start time from the
// process table is compared as well, so a reused id is never measured.
namespace quorvel::platform {
namespace {

constexpr std::uint64_t HUNDERT_NS = 10000000ULL;

// One whole read of a small /proc file into `puffer`; empty on failure.
std::string_view lesen(int ordner, const char* name, char* puffer, std::size_t groesse) {
  const int fd = ::openat(ordner, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = 0;
  std::size_t zusammen = 0;
  while (zusammen < groesse && (n = ::read(fd, puffer + zusammen, groesse - zusammen)) > 0) zusammen += n;
  ::close(fd);
  return n < 0 ? std::string_view{} : std::string_view(puffer, zusammen);
}

std::optional<std::uint64_t> zahl(std::string_view text) {
  std::uint64_t wert = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende == text.data()) return std::nullopt;
  return wert;
}

// The fields after the command name of a stat line (field 3 is index 0),
// without an allocation: the meter reads them for every own process each
// second.
struct StatFelder {
  std::string_view felder[24];
  std::size_t anzahl = 0;
};
StatFelder felder_von(std::string_view stat) {
  StatFelder f;
  const auto klammer = stat.rfind(')');
  if (klammer == std::string_view::npos) return f;
  std::string_view rest = stat.substr(klammer + 1);
  while (f.anzahl < std::size(f.felder)) {
    const auto anfang = rest.find_first_not_of(" \n");
    if (anfang == std::string_view::npos) break;
    rest.remove_prefix(anfang);
    const auto ende = rest.find_first_of(" \n");
    f.felder[f.anzahl++] = rest.substr(0, ende);
    if (ende == std::string_view::npos) break;
    rest.remove_prefix(ende);
  }
  return f;
}

using proc_stat::STATE;
using proc_stat::STIME;
using proc_stat::UTIME;
constexpr std::size_t START = proc_stat::START_TIME;

// "Name:   123 kB" of a status table, in bytes.
std::optional<std::uint64_t> kib_zeile(std::string_view tabelle, std::string_view name) {
  for (std::size_t pos = 0; pos < tabelle.size();) {
    const auto ende = tabelle.find('\n', pos);
    std::string_view zeile = tabelle.substr(pos, ende == std::string_view::npos ? std::string_view::npos : ende - pos);
    if (zeile.size() > name.size() && zeile.starts_with(name) && zeile[name.size()] == ':') {
      zeile.remove_prefix(name.size() + 1);
      const auto ziffer = zeile.find_first_not_of(" \t");
      if (ziffer == std::string_view::npos) return std::nullopt;
      const auto wert = zahl(zeile.substr(ziffer));
      return wert ? std::optional<std::uint64_t>(*wert * 1024) : std::nullopt;
    }
    if (ende == std::string_view::npos) break;
    pos = ende + 1;
  }
  return std::nullopt;
}

class ProcCounters final : public ProcessCounters {
 public:
  ProcCounters() {
    const long hz = ::sysconf(_SC_CLK_TCK);
    ticks_pro_s_ = hz > 0 ? static_cast<std::uint64_t>(hz) : 100;
    const auto boot = boot_time_seconds();
    boot_100ns_ = boot ? (*boot + FILETIME_UNIX_SEKUNDEN) * HUNDERT_NS : 0;
  }
  ~ProcCounters() override {
    for (const auto& [h, g] : griffe_) ::close(g.ordner);
  }

  CounterHandle OpenProcess(std::uint32_t, bool, int pid) override {
    if (pid <= 0) return 0;
    const std::string pfad = "/proc/" + std::to_string(pid);
    const int ordner = ::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ordner < 0) return 0;
    char puffer[1024];
    const auto f = felder_von(lesen(ordner, "stat", puffer, sizeof puffer));
    const auto start = f.anzahl > START ? zahl(f.felder[START]) : std::nullopt;
    if (!start || f.felder[STATE] == "Z" || f.felder[STATE] == "X") {
      ::close(ordner);
      return 0;
    }
    const std::lock_guard lock(lock_);
    const CounterHandle h = ++naechster_;
    griffe_[h] = {ordner, *start};
    return h;
  }

  bool CloseHandle(CounterHandle handle) override {
    const std::lock_guard lock(lock_);
    const auto it = griffe_.find(handle);
    if (it == griffe_.end()) return false;
    ::close(it->second.ordner);
    griffe_.erase(it);
    return true;
  }

  bool GetProcessTimes(CounterHandle handle, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                       FILETIME* user) override {
    const auto g = griff(handle);
    if (!g) return false;
    char puffer[1024];
    const auto f = felder_von(lesen(g->ordner, "stat", puffer, sizeof puffer));
    if (f.anzahl <= START || f.felder[STATE] == "Z" || f.felder[STATE] == "X") return false;
    const auto start = zahl(f.felder[START]);
    const auto ut = zahl(f.felder[UTIME]);
    const auto st = zahl(f.felder[STIME]);
    if (!start || *start != g->start || !ut || !st) return false;
    if (creation) *creation = filetime_of(boot_100ns_ + ticks_in_100ns(*start));
    if (exit) *exit = FILETIME{};
    if (kernel) *kernel = filetime_of(ticks_in_100ns(*st));
    if (user) *user = filetime_of(ticks_in_100ns(*ut));
    return true;
  }

  bool GetProcessMemoryInfo(CounterHandle handle, PROCESS_MEMORY_COUNTERS* counters, std::uint32_t cb) override {
    const auto g = griff(handle);
    if (!g || !counters || cb < sizeof(PROCESS_MEMORY_COUNTERS)) return false;
    char puffer[4096];
    const auto tabelle = lesen(g->ordner, "status", puffer, sizeof puffer);
    // The resident set is the working set; what the process has charged
    // privately, resident or swapped out, stands for its committed memory.
    const auto rss = kib_zeile(tabelle, "VmRSS");
    const auto anon = kib_zeile(tabelle, "RssAnon");
    const auto swap = kib_zeile(tabelle, "VmSwap");
    if (!rss || !anon) return false;
    *counters = PROCESS_MEMORY_COUNTERS{};
    counters->cb = sizeof(PROCESS_MEMORY_COUNTERS);
    counters->WorkingSetSize = *rss;
    counters->PagefileUsage = *anon + swap.value_or(0);
    if (const auto hwm = kib_zeile(tabelle, "VmHWM")) counters->PeakWorkingSetSize = *hwm;
    return true;
  }

  bool GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) override {
    char puffer[512];
    std::string_view stat = lesen(AT_FDCWD, "/proc/stat", puffer, sizeof puffer);
    if (!stat.starts_with("cpu ")) return false;
    stat = stat.substr(4, stat.find('\n') - 4);
    std::uint64_t w[8] = {};  // user nice system idle iowait irq softirq steal
    for (auto& feld : w) {
      const auto anfang = stat.find_first_not_of(' ');
      if (anfang == std::string_view::npos) return false;
      stat.remove_prefix(anfang);
      const auto wert = zahl(stat.substr(0, stat.find(' ')));
      if (!wert) return false;
      feld = *wert;
      stat.remove_prefix(std::min(stat.size(), stat.find(' ')));
    }
    const std::uint64_t leer = w[3] + w[4];
    if (idle) *idle = filetime_of(ticks_in_100ns(leer));
    if (kernel) *kernel = filetime_of(ticks_in_100ns(w[2] + w[5] + w[6] + w[7] + leer));
    if (user) *user = filetime_of(ticks_in_100ns(w[0] + w[1]));
    return true;
  }

  bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status) override {
    if (!status || status->dwLength < sizeof(MEMORYSTATUSEX)) return false;
    try {
      status->ullTotalPhys = total_physical_memory();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  int logical_processors() override { return logical_cores(); }

 private:
  struct Griff {
    int ordner = -1;
    std::uint64_t start = 0;
  };

  std::optional<Griff> griff(CounterHandle handle) {
    const std::lock_guard lock(lock_);
    const auto it = griffe_.find(handle);
    if (it == griffe_.end()) return std::nullopt;
    return it->second;
  }

  std::uint64_t ticks_in_100ns(std::uint64_t ticks) const {
    return ticks / ticks_pro_s_ * HUNDERT_NS + ticks % ticks_pro_s_ * HUNDERT_NS / ticks_pro_s_;
  }

  std::mutex lock_;
  std::map<CounterHandle, Griff> griffe_;
  CounterHandle naechster_ = 0;
  std::uint64_t ticks_pro_s_ = 100;
  std::uint64_t boot_100ns_ = 0;
};

}  // namespace

std::shared_ptr<ProcessCounters> process_counters() { return std::make_shared<ProcCounters>(); }

}  // namespace quorvel::platform
