#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "notes/verbrauch/werte.h"

// What the sampler asks of a measurement source: the program's own one is
// WindowsQuelle; tests hand in their own.
namespace quorvel::sprachnotizen::verbrauch {

struct ProzessMessung {
  double cpu_s = 0.0;        // kernel plus user time since the process started
  double ram = 0.0;          // working set, bytes
  double reserviert = 0.0;   // committed, bytes
  // Tells the process apart from a later one under the same id; 0 when the
  // source cannot tell.
  std::uint64_t start = 0;
};

// Utilisation percent and dedicated graphics bytes per process; a process
// without counters is absent and reads as 0.
struct GpuAntwort {
  std::map<Pid, double> auslastung;
  std::map<Pid, double> speicher;
  bool operator==(const GpuAntwort&) const = default;
};

class Quelle {
 public:
  virtual ~Quelle() = default;
  // None when the process cannot be measured.
  virtual std::optional<ProzessMessung> prozess(Pid pid) = 0;
  virtual std::optional<std::int64_t> ram_gesamt() = 0;
  // None while the counters are missing or not primed.
  virtual std::optional<GpuAntwort> gpu(const std::set<Pid>& pids) = 0;
  // (idle seconds, total seconds) of all processors; a source that cannot
  // tell leaves the whole PC's load unknown.
  virtual std::optional<std::pair<double, double>> pc_zeiten() { return std::nullopt; }
  // Logical processors; none: the machine's own count is used.
  virtual std::optional<int> kerne() const { return std::nullopt; }
  // Told after each sample which processes it measured, so what the source
  // keeps of others can go.
  virtual void nur_noch(const std::set<Pid>&) {}
  // Releases what the source holds; it may be used again afterwards.
  virtual void schliessen() {}
};

}  // namespace quorvel::sprachnotizen::verbrauch
