#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "notes/verbrauch/messer.h"
#include "notes/verbrauch/prozesse.h"
#include "notes/verbrauch/titel_stand.h"
#include "notes/verbrauch/windows_quelle.h"
#include "platform/process.h"

extern char** environ;

// One sample of the voice notes' usage meter on the real process table, for
// this process and two children standing in for the recognition servers,
// against one plain read of the files that sample needs (each process's
// stat and status, /proc/stat, /proc/meminfo), timed in turn in the same
// run. ratio: sample time over plain-read time.
namespace {

using namespace quorvel::sprachnotizen::verbrauch;
using Uhr = std::chrono::steady_clock;

pid_t kind_starten() {
  pid_t pid = 0;
  char sleep_prog[] = "sleep";
  char dauer[] = "600";
  char* argv[] = {sleep_prog, dauer, nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 0;
  return pid;
}

void lesen(const std::string& pfad) {
  char puffer[8192];
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::read(fd, puffer, sizeof puffer) > 0) {
  }
  ::close(fd);
}

void BM_Messen(benchmark::State& state) {
  const std::vector<pid_t> kinder{kind_starten(), kind_starten()};
  auto prozesse = std::make_shared<Prozesse>();
  prozesse->anmelden("haupt", GROSSES, [p = kinder[0]] { return Pid{p}; });
  prozesse->anmelden("weck", WECKWORT, [p = kinder[1]] { return Pid{p}; });
  Messer messer(std::make_shared<WindowsQuelle>(), prozesse, std::make_shared<TitelKiStand>());
  std::vector<std::string> dateien{"/proc/stat", "/proc/meminfo"};
  for (const int pid : {quorvel::platform::current_process_id(), int{kinder[0]}, int{kinder[1]}}) {
    dateien.push_back("/proc/" + std::to_string(pid) + "/stat");
    dateien.push_back("/proc/" + std::to_string(pid) + "/status");
  }
  messer.messen();
  double messen_s = 0.0, lesen_s = 0.0;
  for (auto _ : state) {
    const auto a = Uhr::now();
    benchmark::DoNotOptimize(messer.messen());
    const auto b = Uhr::now();
    for (const auto& d : dateien) lesen(d);
    const auto c = Uhr::now();
    messen_s += std::chrono::duration<double>(b - a).count();
    lesen_s += std::chrono::duration<double>(c - b).count();
    state.SetIterationTime(std::chrono::duration<double>(b - a).count());
  }
  state.counters["ratio"] = lesen_s > 0 ? messen_s / lesen_s : 0.0;
  for (const pid_t k : kinder) {
    if (k <= 0) continue;
    ::kill(k, SIGKILL);
    ::waitpid(k, nullptr, 0);
  }
}
BENCHMARK(BM_Messen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
