#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dictation/audio/stimmerkenner.h"

// One run of the voice-activity model per 32 ms window, against real time.
static void BM_StimmeFenster(benchmark::State& state) {
  auto erkenner = quorvel::stimmerkenner::holen();
  if (!erkenner.verfuegbar()) {
    state.SkipWithError("voice model not beside the benchmark");
    return;
  }
  std::vector<float> fenster(quorvel::stimmerkenner::STUECK_SAMPLES);
  for (std::size_t i = 0; i < fenster.size(); ++i) fenster[i] = 0.3f * std::sin(0.07f * static_cast<float>(i));
  double zeit = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(erkenner.block(fenster, zeit));
    zeit += 0.032;
  }
  // Windows of audio handled per second of work: above 1 keeps up with the microphone.
  state.counters["realtime_factor"] =
      benchmark::Counter(0.032 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StimmeFenster)->Unit(benchmark::kMicrosecond);
