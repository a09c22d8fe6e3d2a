#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/sha256.h"
#include "models/hardware.h"
#include "models/optimizer.h"
#include "platform/cpu_info.h"
#include "platform/memory_status.h"

namespace quorvel::optimizer {
namespace {

constexpr int THREADS_MAX_ALT = 8;

}  // namespace

Rechner dieser_rechner() noexcept {
  Rechner r;
  try {
    if (utsname u{}; ::uname(&u) == 0) r.architektur = u.machine;
    platform::CpuFacts cpu = platform::cpu_facts();
    r.prozessor = std::move(cpu.model_name);
    r.physisch = cpu.physical_cores;
  } catch (...) {
    // The key is built from what is known.
  }
  // The count and the memory count together or not at all.
  try {
    const int logisch = static_cast<int>(std::thread::hardware_concurrency());
    r.speicher = platform::total_physical_memory();
    r.logisch = logisch;
  } catch (...) {
    r.logisch = 0;
    r.speicher = 0;
    r.bibliothek = false;
  }
  return r;
}

std::string hw_key(const Rechner& r) {
  std::vector<std::string> teile{r.architektur, r.prozessor};
  if (r.bibliothek) {
    teile.push_back(std::to_string(r.logisch));
    teile.push_back(std::to_string(r.speicher >> 30));
  }
  std::string text;
  for (const auto& teil : teile) {
    if (teil.empty()) continue;
    if (!text.empty()) text += '|';
    text += teil;
  }
  return sha256::hex(text).substr(0, 16);
}

std::string hw_key() { return hw_key(dieser_rechner()); }

int thread_count_bis_1061(const Rechner& r) {
  int physisch = r.physisch;
  if (physisch < 1) physisch = r.logisch == 0 ? 4 : std::max(1, r.logisch / 2);
  return std::clamp(physisch >= 4 ? physisch - 1 : physisch, 1, THREADS_MAX_ALT);
}

int thread_count_bis_1061() { return thread_count_bis_1061(dieser_rechner()); }

namespace {
constexpr double GIB = 1073741824.0;
constexpr double VRAM_UNBEKANNT = -1.0;

std::mutex leistungskerne_mutex;
std::function<int()> leistungskerne_seam;
}  // namespace

MachineProfile profile_machine() {
  MachineProfile p;
  try {
    const double ram = static_cast<double>(platform::total_physical_memory()) / GIB;
    const platform::CpuFacts cpu = platform::cpu_facts();
    const int logisch = cpu.logical_cores;
    const int kerne = cpu.physical_cores;
    const int physisch = kerne > 0 ? kerne : (logisch > 0 ? logisch : 4);
    p.ram_gb = ram;
    p.phys_cores = physisch;
    p.logical_cores = logisch > 0 ? logisch : physisch;
  } catch (const std::exception&) {
    // The three fall back together.
  }
  hardware::GpuInfo gpu;
  try {
    gpu = hardware::detect_gpu();
  } catch (const std::exception&) {
    // No detection answered: nothing is known of a graphics card, which is
    // not the same as having none.
    gpu = {.vendor = "none", .name = {}, .vram_gb = VRAM_UNBEKANNT, .engine = "cpu", .reason = {}, .sicher = false};
  }
  p.gpu_vendor = gpu.vendor;
  p.gpu_engine = gpu.engine;
  p.vram_gb = std::isfinite(gpu.vram_gb) ? gpu.vram_gb : 0.0;
  p.gpu_sicher = gpu.sicher;
  return p;
}

int leistungskerne() noexcept {
  try {
    std::function<int()> seam;
    {
      std::lock_guard lock(leistungskerne_mutex);
      seam = leistungskerne_seam;
    }
    return seam ? seam() : platform::performance_cores();
  } catch (...) {
    return 0;
  }
}

void set_leistungskerne_for_tests(std::function<int()> quelle) {
  std::lock_guard lock(leistungskerne_mutex);
  leistungskerne_seam = std::move(quelle);
}

std::pair<int, int> _kerne(const MachineProfile* prof) {
  int physisch = 0, logisch = 0;
  bool eigener = prof == nullptr;
  try {
    const int hier = platform::physical_cores();
    if (prof) {
      physisch = prof->phys_cores;
      logisch = prof->logical_cores;
      eigener = physisch == hier;
    } else {
      physisch = hier;
      logisch = platform::logical_cores();
    }
  } catch (const std::exception&) {
    if (!prof) physisch = logisch = 0;
    eigener = false;
  }
  // The hybrid check reads this PC's processor, not the profile's.
  if (eigener) {
    const int p = leistungskerne();
    if (p > 0 && p < physisch) return {p, std::max(logisch, p + 1)};
  }
  return {physisch, logisch};
}

int thread_count(const MachineProfile* prof) {
  auto [physisch, logisch] = _kerne(prof);
  if (physisch < 1) {
    physisch = logisch == 0 ? 4 : std::max(1, logisch / 2);
    logisch = std::max(logisch, 2 * physisch);
  }
  int n = physisch;
  if (logisch <= physisch && physisch >= 4) n = physisch - 1;
  return std::clamp(n, 1, THREADS_MAX);
}

}  // namespace quorvel::optimizer
