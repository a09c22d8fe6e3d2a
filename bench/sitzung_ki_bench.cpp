// The AI answer reader on a 1 MB hostile answer (brackets that never close,
// broken objects nested in broken objects, unclosed think tags and fences)
// beside a 1 MB valid one in the same run: the hostile one must stay within
// a small factor, not grow with the square of its length. And preparing the
// transcript of 50 000 sentences.
#include <benchmark/benchmark.h>

#include <string>

#include "sessions/sitzung_ki/aufbereitung.h"
#include "sessions/sitzung_ki/fehler.h"
#include "sessions/sitzung_ki/lesen.h"

namespace {

using namespace quorvel::sitzung_ki;
constexpr std::size_t MB = 1024 * 1024;

std::string gueltig() {
  std::string t = "{\"points\": [";
  while (t.size() < MB) t += "{\"text\": \"ein Punkt der Sitzung\", \"start\": \"00:12:30\"}, ";
  t += "{\"text\": \"letzter\"}]}";
  return t;
}

std::string feindlich() {
  std::string t;
  const std::string stuecke[] = {"[{\"a\": [1, 2, {\"b\": ", "<think>", "```json\n{", "{\"x\": 1,,", "[[[[", "\"{"};
  for (std::size_t i = 0; t.size() < MB; ++i) t += stuecke[i % std::size(stuecke)];
  return t;
}

int zaehle(const Json& w) { return static_cast<int>(_felder(w).size()); }

void lesen(benchmark::State& state, const std::string& antwort) {
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(_lies<int>(antwort, zaehle));
    } catch (const Unbrauchbar&) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * antwort.size()));
}

void lesen_gueltig(benchmark::State& state) { lesen(state, gueltig()); }
void lesen_feindlich(benchmark::State& state) { lesen(state, feindlich()); }

void aufbereiten(benchmark::State& state) {
  Json saetze = Json::array();
  for (int i = 0; i < 50000; ++i)
    saetze.push_back({{"spur", i % 3 ? "mikro" : "desktop"}, {"start_s", i * 2.0}, {"ende_s", i * 2.0 + 1.5},
                      {"text", "Ein erkannter Satz der Aufnahme mit ein paar Wörtern."}});
  for (auto _ : state) benchmark::DoNotOptimize(bereite_auf(saetze));
}

BENCHMARK(lesen_gueltig)->Unit(benchmark::kMillisecond);
BENCHMARK(lesen_feindlich)->Unit(benchmark::kMillisecond);
BENCHMARK(aufbereiten)->Unit(benchmark::kMillisecond);

}  // namespace
