// Cutting a dictation into segments, at 500 and 2,000 words of short German
// sentences with dates: the cost per word must not grow with the length.
#include <benchmark/benchmark.h>

#include <string>

#include "dictation/correction/ki_dictation_corrector/segments.h"

namespace {

using namespace quorvel::ki_dictation_corrector;

// 10 words in two sentences, one with a protected date.
const char32_t* const BAUSTEIN = U"Wir fahren am 3. Mai los. Kommst du mit? Ja. ";

std::u32string diktat(int woerter) {
  std::u32string out;
  for (int i = 0; i < woerter / 10; ++i) out += BAUSTEIN;
  return out;
}

void segments(benchmark::State& state) {
  const int woerter = static_cast<int>(state.range(0));
  const std::u32string text = diktat(woerter);
  for (auto _ : state) benchmark::DoNotOptimize(_segments(text));
  state.counters["per_word"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * woerter,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(segments)->Arg(500)->Arg(2000);

}  // namespace
