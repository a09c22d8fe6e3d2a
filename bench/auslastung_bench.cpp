#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "models/auslastung.h"
#include "models/hardware.h"
#include "models/monitor.h"
#include "models/perf_tracker.h"

extern char** environ;

namespace {

using quorvel::monitor::ResourceMonitor;
using Json = nlohmann::ordered_json;

// The graphics ways that say nothing, so the ticks measure the process side.
quorvel::monitor::GpuWege stille_gpu() {
  quorvel::monitor::GpuWege g;
  g.vorhanden = [] { return std::optional<bool>(); };
  return g;
}

std::unique_ptr<ResourceMonitor> monitor_von_hand() {
  return std::make_unique<ResourceMonitor>(ResourceMonitor::Optionen{
      .active = false, .prozesse = std::nullopt, .gpu = stille_gpu(), .interval = 2.0});
}

struct Kinder {
  std::vector<pid_t> pids;
  explicit Kinder(int n) {
    for (int i = 0; i < n; ++i) {
      pid_t pid = 0;
      const char* argv[] = {"sleep", "600", nullptr};
      if (posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) pids.push_back(pid);
    }
  }
  ~Kinder() {
    for (pid_t p : pids) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
  }
};

// What the interface thread does every 2 s: the load snapshot and a
// telemetry snapshot for the expected wait.
void BM_MomentaufnahmeUndTelemetrie(benchmark::State& state) {
  quorvel::hardware::set_bestand_wege(quorvel::hardware::BestandWege{});
  auto mon = monitor_von_hand();
  for (int i = 0; i < 16; ++i) mon->_tick();
  const Json cfg{{"backend", "whispercpp"}, {"engine_variant", "cuda"}, {"t_fenster_s", 2.0}};
  quorvel::auslastung::Auslastungsquelle quelle(mon.get(), [&](const std::string& k, const Json& v) { return cfg.value(k, v); });
  const auto ordner = std::filesystem::temp_directory_path() / "quorvel-bench-perf";
  std::filesystem::create_directories(ordner);
  quorvel::telemetry::PerfTracker tracker(ordner / "perf.json", [] { return 1.0; });
  for (int i = 0; i < 20; ++i) tracker.record_transcribe(2.0 + i * 0.1, 30.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quelle.momentaufnahme());
    benchmark::DoNotOptimize(tracker.snapshot());
  }
  std::filesystem::remove_all(ordner);
}
BENCHMARK(BM_MomentaufnahmeUndTelemetrie);

// The baseline: copying the monitor's published record.
void BM_MonitorDatensatzKopieren(benchmark::State& state) {
  auto mon = monitor_von_hand();
  for (int i = 0; i < 16; ++i) mon->_tick();
  for (auto _ : state) {
    auto stand = mon->stand();
    quorvel::monitor::Stand kopie = *stand;
    benchmark::DoNotOptimize(kopie);
  }
}
BENCHMARK(BM_MonitorDatensatzKopieren);

// One tick over the own process and 20 children.
void BM_MonitorTickZwanzigKinder(benchmark::State& state) {
  Kinder kinder(20);
  auto mon = monitor_von_hand();
  mon->_tick();
  for (auto _ : state) mon->_tick();
}
BENCHMARK(BM_MonitorTickZwanzigKinder)->Unit(benchmark::kMicrosecond);

// The baseline: reading the same processes' stat and status files raw.
void BM_ProcDateienRoh(benchmark::State& state) {
  Kinder kinder(20);
  std::vector<pid_t> alle = kinder.pids;
  alle.push_back(::getpid());
  std::string puffer;
  for (auto _ : state) {
    for (pid_t p : alle) {
      for (const char* datei : {"stat", "statm"}) {
        std::ifstream in("/proc/" + std::to_string(p) + "/" + datei);
        std::getline(in, puffer);
        benchmark::DoNotOptimize(puffer);
      }
    }
  }
}
BENCHMARK(BM_ProcDateienRoh)->Unit(benchmark::kMicrosecond);

}  // namespace
