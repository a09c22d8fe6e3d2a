// The light ring's images: one computation per kind at the design radius and
// the usual ratios, and the largest image the source allows.
#include <benchmark/benchmark.h>

#include "ui/lichtring/lichtkreis.h"

namespace lk = quorvel::ui_qml::lichtkreis;

static void BM_Bildpunkte(benchmark::State& state) {
  const auto art = lk::ARTEN[static_cast<std::size_t>(state.range(0))];
  const double dpr = static_cast<double>(state.range(1)) / 100.0;
  for (auto _ : state) {
    auto pixel = lk::bildpunkte(art, 54.0, dpr, {7, 8, 13});
    benchmark::DoNotOptimize(pixel.data());
  }
  state.SetLabel(std::string(art));
}
BENCHMARK(BM_Bildpunkte)
    ->ArgsProduct({{0, 1, 2, 3}, {50, 100, 200}})
    ->Unit(benchmark::kMillisecond);

static void BM_BildpunkteGroesste(benchmark::State& state) {
  const auto art = lk::ARTEN[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    auto pixel = lk::bildpunkte(art, 400.0, 4.0, {7, 8, 13});
    benchmark::DoNotOptimize(pixel.data());
  }
  state.SetLabel(std::string(art));
}
BENCHMARK(BM_BildpunkteGroesste)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
