#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "models/monitor.h"

// The resource monitor's view of one process that uses no processor time
// and 1 GiB of memory, on a clock that stands still.
namespace quorvel::testing {

inline monitor::Prozessquellen stille_prozessquellen() {
  monitor::Prozessquellen q;
  q.eigener = [] { return std::optional(platform::ProcessHandle{1, 1}); };
  q.nachfahren = [](const platform::ProcessHandle&) { return std::optional(std::vector<platform::ProcessHandle>{}); };
  q.speicher = [](const platform::ProcessHandle&) { return std::optional<std::uint64_t>(1ull << 30); };
  q.cpu_sekunden = [](const platform::ProcessHandle&) { return std::optional(0.0); };
  q.uhr = [] { return 100.0; };
  q.logische_kerne = [] { return 4; };
  return q;
}

}  // namespace quorvel::testing
