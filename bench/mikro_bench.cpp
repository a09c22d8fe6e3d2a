// The microphone settings' pre-stage against the level normaliser alone,
// and one tick of the microphone page's worker against copying its blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/mikro_messung.h"
#include "audio/mikro_probe.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "audio/mikro_diktat.h"

namespace {

using namespace quorvel;

audio::Ton minute() {
  auto s = std::make_shared<std::vector<float>>(60 * 16000);
  for (std::size_t i = 0; i < s->size(); ++i)
    (*s)[i] = static_cast<float>(0.005 * std::sin(0.05 * static_cast<double>(i)) * ((i / 8000) % 2 ? 1.0 : 0.1));
  return s;
}

void BM_NormaliserAlone(benchmark::State& state) {
  mikro_diktat::setze_stand(nullptr);
  const audio::Ton ton = minute();
  for (auto _ : state) benchmark::DoNotOptimize(audio::normalisiere_pegel(ton));
}
BENCHMARK(BM_NormaliserAlone)->Unit(benchmark::kMillisecond);

void BM_PreStageGainGateWhisper(benchmark::State& state) {
  mikro_diktat::Stand st;
  st.lautstaerke_db = 12;
  st.faktor = std::pow(10.0, 12.0 / 20.0);
  st.eigene_marke = true;
  st.marke = 0.01;
  st.fluestern = true;
  st.rauschboden = 0.001;
  mikro_diktat::setze_stand(std::make_shared<const mikro_diktat::Stand>(st));
  const audio::Ton ton = minute();
  for (auto _ : state) benchmark::DoNotOptimize(audio::normalisiere_pegel(ton));
  mikro_diktat::setze_stand(nullptr);
}
BENCHMARK(BM_PreStageGainGateWhisper)->Unit(benchmark::kMillisecond);

std::vector<std::vector<float>> bloecke() {
  std::vector<std::vector<float>> b(400, std::vector<float>(160));
  for (std::size_t i = 0; i < b.size(); ++i)
    for (std::size_t j = 0; j < 160; ++j) b[i][j] = static_cast<float>(0.05 * std::sin(0.1 * static_cast<double>(i * 160 + j)));
  return b;
}

void BM_CopyingTheBlocks(benchmark::State& state) {
  const auto b = bloecke();
  for (auto _ : state) {
    auto kopie = b;
    benchmark::DoNotOptimize(kopie);
  }
}
BENCHMARK(BM_CopyingTheBlocks);

// Without a voice model loaded here: the measurement and a running test.
void BM_WorkerTickOf400Blocks(benchmark::State& state) {
  const auto b = bloecke();
  for (auto _ : state) {
    state.PauseTiming();
    mikro_messung::Messung m(16000);
    mikro_probe::Probe p(16000);
    p.start();
    auto kopie = b;
    state.ResumeTiming();
    for (auto& block : kopie) {
      m.block(block);
      p.block(block);
    }
    benchmark::DoNotOptimize(m.anzeige());
  }
}
BENCHMARK(BM_WorkerTickOf400Blocks);

}  // namespace
