// Listening runs on every microphone all the time: a 20 ms block and its
// tick must cost a small multiple of merely copying the block. Compare
// BM_LauschenJeBlock/N with BM_BlockKopieren/N.
#include <benchmark/benchmark.h>

#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/toene.h"

#include <chrono>
#include <atomic>
#include <cmath>
#include <thread>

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

// From the end of speech to the wake hit, with a recogniser that takes
// 300 ms on its own thread, fed in real time, as the listener measures it
// itself: seconds since the speech ended and since the check was asked.
// The listener's own share is what lies above the 300 ms (ueber_ms).
void BM_WeckwortNachSprechende(benchmark::State& state) {
  using Uhr = std::chrono::steady_clock;
  const auto sekunden = [] { return std::chrono::duration<double>(Uhr::now().time_since_epoch()).count(); };
  double sprechende_ms = 0.0, gestellt_ms = 0.0;
  int treffer = 0;
  for (auto _ : state) {
    hoeren::FadenPruefer pruefer([](const hoeren::Audio&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return std::string("Hey Quorvel");
    });
    std::atomic<bool> geweckt{false};
    hoeren::Rueckrufe r;
    r.bei_weckwort = [&] { geweckt = true; };
    r.bei_messung = [&](double seit_sprechende_s, double seit_gestellt_s) {
      sprechende_ms += seit_sprechende_s * 1000.0;
      gestellt_ms += seit_gestellt_s * 1000.0;
      ++treffer;
    };
    hoeren::Lauscher l(hoeren::LauschKonfig{}, pruefer, sekunden, r);
    auto speise = [&](double s, double db) {
      const auto amp = static_cast<float>(std::pow(10.0, db / 20.0));
      for (int b = 0; b < static_cast<int>(std::lround(s * 50)) && !geweckt; ++b) {
        l.block(hoeren::Audio(320, b % 2 ? amp : -amp), 0);
        l.takt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    };
    speise(0.1, -70.0);
    speise(0.5, -30.0);
    speise(3.0, -70.0);
    pruefer.schliessen();
  }
  state.counters["treffer"] = treffer;
  state.counters["seit_sprechende_ms"] = treffer ? sprechende_ms / treffer : 0.0;
  state.counters["seit_gestellt_ms"] = treffer ? gestellt_ms / treffer : 0.0;
  state.counters["ueber_ms"] = treffer ? gestellt_ms / treffer - 300.0 : 0.0;
}
BENCHMARK(BM_WeckwortNachSprechende)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Goal: far below 10 ms, since it runs on the thread that saw the wake phrase.
void BM_TonAn(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(toene::ton_an());
}
BENCHMARK(BM_TonAn)->Unit(benchmark::kMillisecond);

}  // namespace
