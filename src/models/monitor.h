#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_tree.h"

// The live measurement of the program's own resource use for the load
// display: memory and processor load of the program and every process it
// started, and the machine's graphics load, every `interval` seconds on the
// thread "ResourceMonitor". Readers take the published record, which holds
// one complete measurement with its history; nothing is signalled.
namespace quorvel::monitor {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t _VERLAUF_MAX = 15;

// What a tick reads of the processes; the defaults read the system.
struct Prozessquellen {
  std::function<std::optional<platform::ProcessHandle>()> eigener;
  std::function<std::optional<std::vector<platform::ProcessHandle>>(const platform::ProcessHandle&)> nachfahren;
  std::function<std::optional<std::uint64_t>(const platform::ProcessHandle&)> speicher;
  // Processor seconds (user and system) since the process started.
  std::function<std::optional<double>(const platform::ProcessHandle&)> cpu_sekunden;
  std::function<double()> uhr;  // monotonic seconds
  std::function<int()> logische_kerne;  // 0 when unknown
};
Prozessquellen system_prozesse();

// The graphics ways of the measuring chain.
class Zaehler {
 public:
  virtual ~Zaehler() = default;
  virtual bool verfuegbar() = 0;
  virtual std::string grund() = 0;
  virtual std::optional<double> probe() = 0;
  virtual void schliessen() = 0;
};
struct GpuWege {
  std::string nvsmi;  // empty: the nvidia-smi way is never tried
  std::function<std::optional<std::string>(const std::string& nvsmi)> nvidia_smi;  // the tool's output
  std::function<std::unique_ptr<Zaehler>()> zaehler_bauen;
  std::function<std::optional<double>()> wmi_prozent;
  std::function<std::optional<double>()> dxgi_vram_gb;
  std::function<void()> bestand_anstossen;
  // The inventory's flags without waiting: none while it is not settled.
  std::function<std::optional<bool>()> vorhanden;
};
// The system's ways: nvidia-smi where it is found, the "GPU Engine"
// counters and their CIM query, the graphics inventory.
GpuWege system_gpu_wege();

struct Statistik {
  double min = 0.0;
  double max = 0.0;
  double sum = 0.0;
  long long n = 0;
};

// One complete measurement with what goes with it, never changed once
// published.
struct Stand {
  Json data = Json::object();
  std::deque<double> verlauf_cpu;
  std::deque<double> verlauf_gpu;
  std::optional<double> gpu_leerlauf;
  std::map<std::string, Statistik> stats;
};

class ResourceMonitor {
 public:
  struct Optionen {
    bool active = false;
    std::optional<Prozessquellen> prozesse;  // none: the system's
    std::optional<GpuWege> gpu;              // none: the system's
    double interval = 2.0;
  };
  // Raises std::runtime_error when the own process cannot be opened; no
  // thread is started then.
  explicit ResourceMonitor(Optionen o);
  ResourceMonitor() : ResourceMonitor(Optionen{}) {}
  ~ResourceMonitor();
  ResourceMonitor(const ResourceMonitor&) = delete;
  ResourceMonitor& operator=(const ResourceMonitor&) = delete;

  // The latest record; empty figures before the first tick.
  std::shared_ptr<const Stand> stand() const { return stand_.load(); }
  Json data() const { return stand()->data; }

  // Ends the thread and waits up to `timeout` seconds; true when it ended.
  bool stop(double timeout = 2.0);
  void set_active(bool active);
  void set_rechnet(bool rechnet) { rechnet_.store(rechnet); }
  void set_interval(double s) { interval_.store(s); }
  // Whether the measuring thread still runs.
  bool faden_lebt() const;
  // Ticks run so far, for readers that wait for the next measurement.
  long long ticks() const { return ticks_.load(); }

  // One measurement, as the thread takes it; public for the tests.
  void _tick();
  Json _gpu_kette();

 private:
  struct Zeiger {
    platform::ProcessHandle handle;
    std::optional<std::pair<double, double>> letzte;  // processor seconds, wall seconds
  };
  void _loop(std::stop_token stopp);
  std::optional<double> prozent(Zeiger& z);
  Json _nvidia();
  std::pair<Json, std::string> _gpu_generisch();
  std::optional<bool> _gpu_vorhanden();
  std::string _messgrund(std::optional<bool> vorhanden) const;

  Prozessquellen q_;
  GpuWege g_;
  Zeiger proc_;
  std::map<int, Zeiger> child_procs_;
  std::atomic<std::shared_ptr<const Stand>> stand_;
  std::atomic<double> interval_;
  std::atomic<bool> rechnet_{false};
  std::atomic<bool> active_;
  std::atomic<long long> ticks_{0};

  // The chain's state, on the measuring thread only (the meter also under
  // its own lock, which `stop` takes to close it).
  int smi_fehler_ = 0;
  std::mutex zaehler_sperre_;
  std::unique_ptr<Zaehler> pdh_meter_;
  bool pdh_versucht_ = false;
  std::string pdh_grund_;
  int wmi_fehler_ = 0;
  bool bestand_angestossen_ = false;

  mutable std::mutex sperre_;
  std::condition_variable wecker_;
  bool geweckt_ = false;  // under sperre_
  bool beendet_ = false;  // under sperre_
  std::jthread faden_;
};

// The monitors of this process (each from its construction until it is
// destroyed): stops each of them and returns how many there were; and how
// many of their measuring threads still run.
int alle_stoppen(double timeout = 2.0);
int messfaeden_am_leben();

}  // namespace quorvel::monitor
