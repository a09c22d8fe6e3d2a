#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dictation/guards/loopguard.h"
#include "dictation/guards/speech_guard.h"
#include "dictation/guards/streaming.h"

namespace {

// About ten minutes of dictation (1500 words), with a loop and a closing
// phrase in it, repeated `factor` times.
std::string transcript(int factor) {
  const std::string sentence =
      "Wir treffen uns morgen um neun Uhr im Büro, und dann besprechen wir die Zahlen für das "
      "nächste Quartal. ";
  std::string out;
  for (int f = 0; f < factor; ++f) {
    for (int i = 0; i < 90; ++i) out += sentence;
    out += "Und dann ist das, das, das, das, das, das, das, das, das, das, aber ich war weg. ";
  }
  out += "Vielen Dank fürs Zuschauen.";
  return out;
}

void BM_FilterPipelineAndLoopGuard(benchmark::State& state) {
  const std::string text = transcript(static_cast<int>(state.range(0)));
  quorvel::speech_guard::Tonprobe probe;
  probe.grund_gemessen = true;
  probe.stimmhaft_s = 600.0 * static_cast<double>(state.range(0));
  probe.ton_bloecke.emplace(static_cast<std::size_t>(12000 * state.range(0)), true);
  probe.ende_unsichtbar = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::loopguard::verdacht(text));
    const auto folded = quorvel::loopguard::falte(text).first;
    benchmark::DoNotOptimize(quorvel::speech_guard::filter_output(folded, "de", {true, probe, std::nullopt}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FilterPipelineAndLoopGuard)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Speech of 3 s with a 0.6 s pause, on room noise, generated block by block.
class Aufnahme {
 public:
  void block(std::vector<float>& out) {
    for (float& s : out) {
      seed_ = seed_ * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed_ >> 8) / 16777216.0 - 0.5) * 0.004;
      const bool speaking = (sample_ % 57600) < 48000;
      const double voice = speaking ? 0.3 * std::sin(sample_ * 0.07) * (0.6 + 0.4 * std::sin(sample_ * 0.0005)) : 0.0;
      s = static_cast<float>(voice + noise);
      ++sample_;
    }
  }

 private:
  std::uint32_t seed_ = 1;
  std::uint64_t sample_ = 0;
};

// One hour (or `factor` hours) fed in 32 ms blocks on the live path.
void BM_ChunkPlannerLive(benchmark::State& state) {
  const std::int64_t blocks = 112500 * state.range(0);
  for (auto _ : state) {
    quorvel::streaming::ChunkPlanner planner;
    Aufnahme aufnahme;
    std::vector<float> block(512);
    for (std::int64_t i = 0; i < blocks; ++i) {
      aufnahme.block(block);
      planner.fuettern(block);
      benchmark::DoNotOptimize(planner.naechster());
    }
    benchmark::DoNotOptimize(planner.naechster(true));
    state.counters["chunks"] = static_cast<double>(planner.chunks);
  }
}
BENCHMARK(BM_ChunkPlannerLive)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
