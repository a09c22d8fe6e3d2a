// A write of the running recording file at minute 60 must cost what it
// costs at minute 1: only the new blocks are converted and appended, and
// the header is rewritten in place. Compare the two ratios by argument.
#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/nachholen/laufend.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using quorvel::sprachnotizen::hoeren::Aufnahmeteile;
using quorvel::sprachnotizen::nachholen::Laufendsicherung;

constexpr std::size_t BLOCK = 1600;        // 0.1 s
constexpr int BLOECKE_PRO_TICK = 20;       // one write every 2 s

void Nachziehen(benchmark::State& state) {
  const fs::path ordner =
      fs::temp_directory_path() / ("quorvel-laufend-bench-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(state.range(0)));
  fs::remove_all(ordner);
  auto teile = std::make_shared<Aufnahmeteile>();
  const quorvel::sprachnotizen::wav::Audio block(BLOCK, 0.25f);
  for (long long i = 0; i < state.range(0) * 600; ++i) teile->anhaengen(block);
  Laufendsicherung l(ordner, teile, std::string("2026-11-13T06:20:00+01:00"));
  l.nachziehen();
  for (auto _ : state) {
    for (int i = 0; i < BLOECKE_PRO_TICK; ++i) teile->anhaengen(block);
    benchmark::DoNotOptimize(l.nachziehen());
  }
  l.verwerfen();
  fs::remove_all(ordner);
}
// Minutes of recording already written before the measured ticks.
BENCHMARK(Nachziehen)->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
