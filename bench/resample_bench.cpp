// The 16 kHz preparation of recorded audio. The live preview prepares audio
// every second, and a five-minute dictation once cost about one second of
// waiting with a direct convolution (300 s of audio per second of work): one
// second of input must stay far below 1/300 s = 3.3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dictation/audio/resample.h"

namespace {

std::vector<float> stereo(std::size_t frames) {
  std::vector<float> v(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * i / 48000.0));
    v[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * 660.0 * i / 48000.0));
  }
  return v;
}

// As the recorder collects: the first channel, then the batch resampler.
void prepare(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0)) * 48000;
  const std::vector<float> input = stereo(frames);
  quorvel::audio::_tiefpass_daza(48000);
  for (auto _ : state) {
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = input[2 * i];
    auto out = quorvel::audio::_resample(mono, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(prepare)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);
