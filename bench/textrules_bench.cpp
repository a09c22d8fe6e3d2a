// The cleanup and the whole rule stage on a dictation of typical length and on
// long unpunctuated text; the per-word cost must not grow with the length.
#include <benchmark/benchmark.h>

#include <string>

#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/diktat_text.h"
#include "dictation/textrules/nachbearbeitung.h"

namespace {

using namespace quorvel;

// 20 words of raw German dictation with the faults the rules repair.
const char* const BAUSTEIN =
    "äh also ich weiss nicht ob das das gross genug ist weil wir fünf Euro brauchen um zu "
    "fragen ähm und und dann ";

std::string diktat(int woerter, bool mit_punkt) {
  std::string out;
  for (int i = 0; i < woerter / 20; ++i) {
    out += BAUSTEIN;
    if (mit_punkt && i % 2 == 1) out += ". ";
  }
  return out;
}

// Seconds per word; Google Benchmark prints it with a unit prefix ("us").
void pro_wort(benchmark::State& state, int woerter) {
  state.counters["per_word"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * woerter,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stufen(benchmark::State& state, bool mit_punkt) {
  const int woerter = static_cast<int>(state.range(0));
  const std::string text = diktat(woerter, mit_punkt);
  cleanup::CleanupSettings cfg;
  cfg.fillers = cleanup::default_fillers();
  cfg.selbstkorrektur_aufloesen = true;
  cfg.fuellpartikel_weglassen = true;
  cfg.nachbearbeitung_fuellwoerter = true;
  nachbearbeitung::Aufruf aufruf;
  aufruf.sprache = "de-DE";
  for (auto _ : state) {
    const std::string sauber = cleanup::clean(text, cfg);
    benchmark::DoNotOptimize(nachbearbeitung::verbessere(sauber, cfg, aufruf));
  }
  pro_wort(state, woerter);
}

// Every text stage of a dictation as the dictation road runs them.
void BM_AlleStufen(benchmark::State& state) {
  const int woerter = static_cast<int>(state.range(0));
  const std::string text = diktat(woerter, true);
  diktat_text::Eingabe e;
  e.cleanup = {{"fillers", cleanup::default_fillers()},
               {"selbstkorrektur_aufloesen", true},
               {"fuellpartikel_weglassen", true},
               {"blockwords_enabled", true}};
  e.style_preset = "notiz";
  e.sprache = "de-DE";
  e.woerterbuch = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(
      R"({"replacements": {"fünf Euro": "5 €", "fragen": "Fragen"}, "terms": ["Quorvel"], "blockwords": ["gross"]})"));
  for (auto _ : state) benchmark::DoNotOptimize(diktat_text::verarbeite(text, e));
  pro_wort(state, woerter);
}

void BM_Diktat(benchmark::State& state) { stufen(state, true); }
void BM_OhnePunkt(benchmark::State& state) { stufen(state, false); }

}  // namespace

// 300 words; 10,000 words; and 40,000 words for the 1x against 4x comparison.
BENCHMARK(BM_Diktat)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlleStufen)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OhnePunkt)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
