#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdh.h"

// How busy the graphics hardware is, whatever its maker, from the counter
// set "GPU Engine": read in process through the performance data library,
// or through a CIM query as the fallback. A figure is measured or none,
// never guessed.
namespace quorvel::gpu_engine {

// The per-instance values reduced to one percentage: summed per engine type
// (the "engtype_..." part of the name, "sonstige" without one), the busiest
// type, at most 100. None for no item; 0.0 when none was positive.
std::optional<double> _werte_zusammenfassen(const std::vector<std::pair<std::string, std::optional<double>>>& posten);

// One open query on "\GPU Engine(*)\Utilization Percentage" for the
// meter's life, primed at construction. Never raises.
class PdhGpuEngineMeter {
 public:
  PdhGpuEngineMeter();
  ~PdhGpuEngineMeter();
  PdhGpuEngineMeter(const PdhGpuEngineMeter&) = delete;
  PdhGpuEngineMeter& operator=(const PdhGpuEngineMeter&) = delete;

  bool verfuegbar() const;
  // Why the meter is not available; empty while it works.
  std::string grund() const;
  // The load since the previous probe (or the priming); none when nothing
  // came in.
  std::optional<double> probe();
  // Removes the counter and closes the query; waits for a probe in flight.
  void schliessen();

 private:
  mutable std::mutex sperre_;
  bool ok_ = false;
  std::string grund_;
  std::shared_ptr<platform::pdh::Bibliothek> pdh_;
  platform::pdh::PDH_HQUERY hquery_ = nullptr;
  platform::pdh::PDH_HCOUNTER hcounter_ = nullptr;
};

// The local-segment memory in use on the hardware adapter with the most
// dedicated memory that offers IDXGIAdapter3, in GB to two decimals; none
// where the way is not there. Factory and adapter are built once and held;
// a failed build is remembered until the reset, a failed query is not.
std::optional<double> dxgi_vram_gb();
// Releases what is held and forgets a remembered failure.
void dxgi_zuruecksetzen();

// The same counters through PowerShell's CIM query, bounded by `timeout`
// seconds; none when it gives no value.
std::optional<double> wmi_gpu_engine_percent(double timeout = 3.0);

}  // namespace quorvel::gpu_engine
