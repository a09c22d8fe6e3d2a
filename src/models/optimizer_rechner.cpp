#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <optional>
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

// The value after "key<blanks>: " of a /proc/cpuinfo line, or none.
std::optional<std::string> feld(const std::string& zeile, std::string_view key) {
  if (!zeile.starts_with(key)) return std::nullopt;
  const auto doppelpunkt = zeile.find(':');
  if (doppelpunkt == std::string::npos) return std::nullopt;
  const auto anfang = zeile.find_first_not_of(" \t", doppelpunkt + 1);
  return anfang == std::string::npos ? std::string() : zeile.substr(anfang);
}

}  // namespace

Rechner dieser_rechner() noexcept {
  Rechner r;
  try {
    if (utsname u{}; ::uname(&u) == 0) r.architektur = u.machine;
    std::ifstream info("/proc/cpuinfo");
    std::string zeile;
    while (std::getline(info, zeile)) {
      if (auto name = feld(zeile, "model name"); name && r.prozessor.empty()) r.prozessor = *name;
    }
    r.physisch = platform::physical_cores();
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
