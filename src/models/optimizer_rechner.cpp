#include <sys/utsname.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "core/sha256.h"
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
    r.logisch = static_cast<int>(std::thread::hardware_concurrency());
    r.speicher = platform::total_physical_memory();
  } catch (...) {
    // The key is built from what is known.
  }
  return r;
}

std::string hw_key(const Rechner& r) {
  std::vector<std::string> teile{r.architektur, r.prozessor, std::to_string(r.logisch),
                                 std::to_string(r.speicher >> 30)};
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

}  // namespace quorvel::optimizer
