// Cutting a dictation into segments, and a whole correction run, at 500 and
// 2,000 words: the cost per word must not grow with the length (a growth
// factor near 4 from 500 to 2,000 words in total time, not 16). The first
// correction of a process also compiles every rule pattern; its cost is
// measured once against a warm run on 300 words.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/text/utf.h"
#include "dictation/correction/ki_dictation_corrector/run.h"
#include "dictation/correction/ki_dictation_corrector/segments.h"
#include "dictation/correction/ki_dictation_corrector/vorwaermen.h"

namespace {

using namespace quorvel;
using namespace quorvel::ki_dictation_corrector;

// 10 words in two sentences, one with a protected date.
const char32_t* const BAUSTEIN = U"Wir fahren am 3. Mai los. Kommst du mit? Ja. ";

std::u32string diktat(int woerter) {
  std::u32string out;
  for (int i = 0; i < woerter / 10; ++i) out += BAUSTEIN;
  return out;
}

void per_word(benchmark::State& state, int woerter) {
  state.counters["per_word"] = benchmark::Counter(static_cast<double>(state.iterations()) * woerter,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void segments(benchmark::State& state) {
  const int woerter = static_cast<int>(state.range(0));
  const std::u32string text = diktat(woerter);
  for (auto _ : state) benchmark::DoNotOptimize(_segments(text));
  per_word(state, woerter);
}
BENCHMARK(segments)->Arg(500)->Arg(2000);

// A name made of letters only, different for every index: digits would make
// the edits touch protected meaning.
std::string letters(int index) {
  std::string name;
  do {
    name += static_cast<char>('a' + index % 26);
    index /= 26;
  } while (index > 0);
  return name;
}

// An unpunctuated German dictation of five-word blocks, each with a unique
// word before "und", and a reply with one comma edit per block (at most 128).
struct Dictation {
  std::string text;
  std::string reply;
};

Dictation unpunctuated(int woerter) {
  Dictation d;
  std::string edits;
  for (int i = 0; i < woerter / 5; ++i) {
    const std::string word = "wort" + letters(i);
    d.text += "ich sehe " + word + " und gehe ";
    if (i < 128) {
      edits += std::string(i ? ", " : "") + R"({"segment_id": "s0", "source": ")" + word + R"( und", "replacement": ")" +
               word + R"(, und"})";
    }
  }
  d.text += "weiter";
  d.reply = R"({"complete": true, "edits": [)" + edits + "]}";
  return d;
}

class AtOnce final : public ki_types::Provider {
 public:
  explicit AtOnce(std::string text) : text_(std::move(text)) {}
  ki_types::Reply generate(const ki_types::Request&, std::stop_token,
                           const std::function<void(std::string_view)>&) override {
    return {.text = text_, .model = "m", .input_tokens = std::nullopt, .output_tokens = std::nullopt};
  }

 private:
  std::string text_;
};

CorrectionResult correct(const Dictation& d) {
  std::stop_source cancel;
  return correct_dictation_result(d.text, {}, lokaler_aufruf(std::make_shared<AtOnce>(d.reply), cancel.get_token()));
}

void run_check(benchmark::State& state, const CorrectionResult& result) {
  if (result.status != "corrected") state.SkipWithError("the correction did not apply the edits");
}

// Registered first, so it is the process's first correction.
void first_use(benchmark::State& state) {
  const Dictation d = unpunctuated(300);
  for (auto _ : state) run_check(state, correct(d));
}
BENCHMARK(first_use)->Iterations(1)->Unit(benchmark::kMillisecond);

void warm(benchmark::State& state) {
  const Dictation d = unpunctuated(300);
  for (auto _ : state) run_check(state, correct(d));
}
BENCHMARK(warm)->Unit(benchmark::kMillisecond);

void correct_dictation(benchmark::State& state) {
  const int woerter = static_cast<int>(state.range(0));
  const Dictation d = unpunctuated(woerter);
  for (auto _ : state) run_check(state, correct(d));
  per_word(state, woerter);
}
BENCHMARK(correct_dictation)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
