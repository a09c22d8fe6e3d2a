// The cleanup and the whole rule stage on a dictation of typical length and on
// long unpunctuated text, and the self-correction step up to its length cap;
// the cost per word (per character) must not grow with the length.
#include <benchmark/benchmark.h>

#include <string>

#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/diktat_text.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "dictation/textrules/saubere_saetze.h"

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

// Seconds per unit; Google Benchmark prints it with a unit prefix ("us").
void pro(benchmark::State& state, const char* einheit, std::size_t anzahl) {
  state.counters[einheit] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(anzahl),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void pro_wort(benchmark::State& state, int woerter) { pro(state, "per_word", static_cast<std::size_t>(woerter)); }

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

// `text`, then `glied` as often as fits into `zeichen` characters, then `ende`.
void selbstkorrektur(benchmark::State& state, std::u32string text, const std::u32string& glied,
                     const std::u32string& ende) {
  while (text.size() + glied.size() + ende.size() <= static_cast<std::size_t>(state.range(0))) text += glied;
  text += ende;
  for (auto _ : state) benchmark::DoNotOptimize(saubere_saetze::loese_selbstkorrektur(text, U"de"));
  pro(state, "per_char", text.size());
}

// Quoted corrections only: every marker takes the quotation test and none is
// resolved, so the whole text is searched.
void BM_SelbstkorrekturZitate(benchmark::State& state) {
  selbstkorrektur(state, U"", U"\u201EIch komme am Montag, nein, am Dienstag.\u201C ", U"");
}

// One chain of markers before the new words: every marker in it looks past
// all the others to the same words, through the same gap.
void BM_SelbstkorrekturKette(benchmark::State& state) {
  selbstkorrektur(state, U"Wir nehmen Vizo", U", sorry", U" am Dienstag.");
}

void BM_Diktat(benchmark::State& state) { stufen(state, true); }
void BM_OhnePunkt(benchmark::State& state) { stufen(state, false); }

}  // namespace

// 300 words; 10,000 words; and 40,000 words for the 1x against 4x comparison.
BENCHMARK(BM_Diktat)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlleStufen)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OhnePunkt)->Arg(300)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
// A quarter of the cap against the cap (20,000 characters).
BENCHMARK(BM_SelbstkorrekturZitate)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelbstkorrekturKette)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
