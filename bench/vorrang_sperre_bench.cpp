#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/diktat/vorrang_sperre.h"

namespace {

using Uhr = std::chrono::steady_clock;

// A dictation arrives while a background piece of `range(0)` microseconds is
// being computed; its wait should stay within the rest of that piece.
// "wait_per_piece" is the mean wait against the piece's length (at most 1),
// "handover_us" the time from the piece's release to the dictation holding
// the lock.
void BM_PriorityWaitBehindRunningPiece(benchmark::State& state) {
  const auto stueck = std::chrono::microseconds(state.range(0));
  quorvel::diktat::VorrangSperre sperre;
  double gewartet_s = 0.0;
  double uebergabe_s = 0.0;
  for (auto _ : state) {
    std::atomic<bool> rechnet{false};
    std::atomic<Uhr::rep> freigegeben{0};
    std::thread hintergrund([&] {
      auto halter = sperre.nachrang();
      rechnet = true;
      const auto ende = Uhr::now() + stueck;
      while (Uhr::now() < ende) {
      }
      freigegeben = Uhr::now().time_since_epoch().count();
      halter.freigeben();
    });
    while (!rechnet.load()) std::this_thread::yield();
    const auto start = Uhr::now();
    auto halter = sperre.vorrang();
    const auto jetzt = Uhr::now();
    const double s = std::chrono::duration<double>(jetzt - start).count();
    uebergabe_s += std::chrono::duration<double>(jetzt - Uhr::time_point(Uhr::duration(freigegeben.load()))).count();
    halter.freigeben();
    hintergrund.join();
    state.SetIterationTime(s);
    gewartet_s += s;
  }
  state.counters["handover_us"] = uebergabe_s * 1e6 / static_cast<double>(state.iterations());
  state.counters["wait_per_piece"] =
      gewartet_s / static_cast<double>(state.iterations()) / std::chrono::duration<double>(stueck).count();
}
BENCHMARK(BM_PriorityWaitBehindRunningPiece)->Arg(1000)->Arg(5000)->Arg(20000)->UseManualTime();

}  // namespace
