#include "notes/verbrauch/windows_quelle.h"

#include "platform/pdh.h"
#include "platform/process_counters.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

constexpr std::uint32_t MIT_SPEICHER = platform::PROCESS_QUERY_LIMITED_INFORMATION | platform::PROCESS_VM_READ;

double sekunden(std::uint64_t count) { return static_cast<double>(count) / 10000000.0; }

}  // namespace

WindowsQuelle::WindowsQuelle(std::shared_ptr<platform::ProcessCounters> zaehler)
    : k32_(zaehler ? std::move(zaehler) : platform::process_counters()) {
  kerne_ = std::max(1, k32_->logical_processors());
}

WindowsQuelle::~WindowsQuelle() { schliessen(); }

std::uint64_t WindowsQuelle::griff(Pid pid) {
  if (const auto it = griffe_.find(pid); it != griffe_.end()) return it->second;
  const int p = static_cast<int>(pid);
  std::uint64_t h = k32_->OpenProcess(MIT_SPEICHER, false, p);
  if (h == 0) h = k32_->OpenProcess(platform::PROCESS_QUERY_LIMITED_INFORMATION, false, p);
  if (h == 0) return 0;
  griffe_[pid] = h;
  return h;
}

std::optional<ProzessMessung> WindowsQuelle::prozess(Pid pid) {
  const std::uint64_t h = griff(pid);
  if (h == 0) return std::nullopt;
  platform::FILETIME erstellt, ende, kern, nutzer;
  if (!k32_->GetProcessTimes(h, &erstellt, &ende, &kern, &nutzer)) {
    // The process ended, or its id now names another: open afresh next time.
    griffe_.erase(pid);
    k32_->CloseHandle(h);
    return std::nullopt;
  }
  ProzessMessung m;
  m.cpu_s = sekunden(platform::filetime_count(kern) + platform::filetime_count(nutzer));
  m.start = platform::filetime_count(erstellt);
  platform::PROCESS_MEMORY_COUNTERS z;
  z.cb = sizeof z;
  if (k32_->GetProcessMemoryInfo(h, &z, z.cb)) {
    m.ram = static_cast<double>(z.WorkingSetSize);
    m.reserviert = static_cast<double>(z.PagefileUsage);
  }
  return m;
}

std::optional<std::pair<double, double>> WindowsQuelle::pc_zeiten() {
  platform::FILETIME leer, kern, nutzer;
  if (!k32_->GetSystemTimes(&leer, &kern, &nutzer)) return std::nullopt;
  return std::pair{sekunden(platform::filetime_count(leer)),
                   sekunden(platform::filetime_count(kern)) + sekunden(platform::filetime_count(nutzer))};
}

std::optional<std::int64_t> WindowsQuelle::ram_gesamt() {
  platform::MEMORYSTATUSEX s;
  s.dwLength = sizeof s;
  if (!k32_->GlobalMemoryStatusEx(&s)) return std::nullopt;
  return static_cast<std::int64_t>(s.ullTotalPhys);
}

void WindowsQuelle::nur_noch(const std::set<Pid>& pids) {
  for (auto it = griffe_.begin(); it != griffe_.end();) {
    if (pids.contains(it->first)) {
      ++it;
      continue;
    }
    k32_->CloseHandle(it->second);
    it = griffe_.erase(it);
  }
}

void WindowsQuelle::schliessen() {
  for (const auto& [pid, h] : griffe_) {
    try {
      k32_->CloseHandle(h);
    } catch (...) {
      // One refused close must not keep the others open.
    }
  }
  griffe_.clear();
  if (pdh_) {
    try {
      if (pdh_->PdhCloseQuery) pdh_->PdhCloseQuery(q_);
    } catch (...) {
      // Closing is best effort; the query is dropped either way.
    }
    pdh_.reset();
  }
}

}  // namespace quorvel::sprachnotizen::verbrauch
