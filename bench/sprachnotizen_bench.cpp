// Listening runs on every microphone all the time: a 20 ms block and its
// tick must cost a small multiple of merely copying the block. Compare
// BM_LauschenJeBlock/N with BM_BlockKopieren/N.
#include <benchmark/benchmark.h>

#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/toene.h"

#include <cmath>

namespace {

using namespace quorvel::sprachnotizen;

std::vector<float> block(int n) {
  std::vector<float> b(320);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(0.01 * std::sin(0.1 * (i + n)));
  return b;
}

void BM_LauschenJeBlock(benchmark::State& state) {
  const auto spuren = static_cast<std::size_t>(state.range(0));
  hoeren::SofortPruefer pruefer([](const hoeren::Audio&) { return std::string(); });
  double jetzt = 0.0;
  hoeren::Lauscher l(hoeren::LauschKonfig{}, pruefer, [&] { return jetzt; });
  for (std::size_t s = 0; s < spuren; ++s) l.mikro_anmelden("M" + std::to_string(s));
  const auto b = block(0);
  for (auto _ : state) {
    for (std::size_t s = 0; s < spuren; ++s) l.block(b, s);
    jetzt += 0.02;
    l.takt();
  }
}
BENCHMARK(BM_LauschenJeBlock)->Arg(1)->Arg(6);

void BM_BlockKopieren(benchmark::State& state) {
  const auto spuren = static_cast<std::size_t>(state.range(0));
  const auto b = block(0);
  std::vector<std::vector<float>> ziel(spuren, std::vector<float>(320));
  for (auto _ : state) {
    for (auto& z : ziel) std::copy(b.begin(), b.end(), z.begin());
    benchmark::DoNotOptimize(ziel.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlockKopieren)->Arg(1)->Arg(6);

// Goal: far below 10 ms, since it runs on the thread that saw the wake phrase.
void BM_TonAn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toene::ton_an());
}
BENCHMARK(BM_TonAn)->Unit(benchmark::kMillisecond);

}  // namespace
