#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/diktat/erkennung.h"
#include "sofort_erkenner.h"

namespace {

using quorvel::bench::Sofort;

const std::vector<float> AUDIO(16000 * 5);

// Compare with BM_EngineDirect: the difference is the call's own cost on a
// clean first pass.
void BM_ErkenneCleanFirstPass(benchmark::State& state) {
  quorvel::diktat::NurEngine stand(std::make_shared<Sofort>());
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::diktat::erkenne(stand, AUDIO, "de"));
}
BENCHMARK(BM_ErkenneCleanFirstPass);

void BM_EngineDirect(benchmark::State& state) {
  Sofort engine;
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::recogniser::erkenne_einmal(engine, AUDIO, {}));
}
BENCHMARK(BM_EngineDirect);

}  // namespace
