#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "watch/verbrauch_messer.h"
#include "watch/verbrauch_zentrale.h"

extern char** environ;

// The usage page's queries on full stores (4000 ring entries, 2880 minute
// and 8784 hour buckets), each against the 16 ms of one frame, and one
// sampler cycle on the real process table with ten children.
namespace {

using quorvel::verbrauch::Json;
using quorvel::verbrauch::Zentrale;

constexpr double JETZT = 1'700'000'000.0;

Zentrale& volle_zentrale() {
  static Zentrale* z = [] {
    auto* z = new Zentrale(std::nullopt, {.uhr = [] { return JETZT; }, .ram_gesamt_mb = 16384.0});
    const Json w{{"ram", 800.0}, {"reserviert", 900.0}, {"cpu", 4.5}, {"gpu", 10.0}, {"vram", 512.0}};
    for (int i = 0; i < 8784; ++i) z->aufnehmen(w, nullptr, JETZT - 3600.0 * (8784 - i));
    for (int i = 0; i < 2880; ++i) z->aufnehmen(w, nullptr, JETZT - 60.0 * (2880 - i));
    for (int i = 0; i < 4000; ++i) z->aufnehmen(w, nullptr, JETZT - 4000 + i);
    for (int i = 0; i < 300; ++i) z->diktat_fertig(1.0 + i % 7, {.ts = JETZT - 300 + i});
    return z;
  }();
  return *z;
}

// frame_share: the part of one 16 ms frame that one call takes.
void BM_Jetzt(benchmark::State& state) {
  Zentrale& z = volle_zentrale();
  for (auto _ : state) benchmark::DoNotOptimize(z.jetzt());
  state.counters["frame_share"] =
      benchmark::Counter(0.016, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Jetzt);

void BM_Verlauf(benchmark::State& state) {
  Zentrale& z = volle_zentrale();
  const char* zeitraum = state.range(0) == 0 ? "tag" : state.range(0) == 1 ? "monat" : "gesamt";
  state.SetLabel(zeitraum);
  // Each call computes afresh: the clock stands, so the cache is emptied by
  // a dictation booking outside the timing.
  for (auto _ : state) {
    state.PauseTiming();
    z.diktat_fertig(1.0, {.ts = JETZT});
    state.ResumeTiming();
    benchmark::DoNotOptimize(z.verlauf("cpu", zeitraum));
  }
  state.counters["frame_share"] =
      benchmark::Counter(0.016, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Verlauf)->Arg(0)->Arg(1)->Arg(2);

void BM_AbtasterZyklus(benchmark::State& state) {
  std::vector<pid_t> kinder;
  for (int i = 0; i < 10; ++i) {
    char programm[] = "/bin/sleep";
    char dauer[] = "600";
    char* argv[] = {programm, dauer, nullptr};
    pid_t kind = 0;
    if (posix_spawn(&kind, programm, nullptr, nullptr, argv, environ) == 0) kinder.push_back(kind);
  }
  auto z = std::make_shared<Zentrale>();
  quorvel::verbrauch_messer::Abtaster a({.zentrale = z});
  a.einmal();  // builds the meter and reads the process table
  for (auto _ : state) a.einmal();
  for (pid_t k : kinder) {
    ::kill(k, SIGKILL);
    ::waitpid(k, nullptr, 0);
  }
}
BENCHMARK(BM_AbtasterZyklus)->Unit(benchmark::kMicrosecond);

}  // namespace
