// Reporting an error from many threads at once against one thread: the
// queue is one lock and an in-memory count, the file goes to its writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "watch/fehlermelder.h"

namespace {

void melden_messen(benchmark::State& state) {
  static const bool bereit = [] {
    char muster[] = "/tmp/fehlermelder-bench-XXXXXX";
    const char* ordner = ::mkdtemp(muster);
    return ordner && quorvel::fehlermelder::einrichten(ordner);
  }();
  if (!bereit) {
    state.SkipWithError("no folder");
    return;
  }
  std::vector<double> dauer;
  dauer.reserve(1 << 16);
  int i = state.thread_index() * 7;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(quorvel::fehlermelder::melden("bench:k" + std::to_string(i++ % 50), {{"ms", 1.0}}));
    dauer.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  if (!dauer.empty()) {
    std::sort(dauer.begin(), dauer.end());
    state.counters["p99_us"] = benchmark::Counter(dauer[dauer.size() * 99 / 100], benchmark::Counter::kAvgThreads);
  }
}
BENCHMARK(melden_messen)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
