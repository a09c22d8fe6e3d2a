#include <benchmark/benchmark.h>

#include <string>

#include "core/log_schwaerzen.h"

// Every log line passes the redaction, so the common line must cost little:
// a line with a head but no carrier, and one with a carrier, with and without
// remembered dictations.
static void BM_RedactLine(benchmark::State& state) {
  namespace ls = quorvel::log_schwaerzen;
  ls::vergessen();
  for (int i = 0; i < state.range(1); ++i) ls::merken("ein diktierter satz nummer " + std::to_string(i));
  const std::string line = state.range(0) ? "[kanal] diktat: fertig text='hallo welt' dauer=1.2"
                                          : "[kanal] netz.abruf: Zeitlimit nach 30 Sekunden";
  for (auto _ : state) benchmark::DoNotOptimize(ls::schwaerzen(line));
  ls::vergessen();
}
BENCHMARK(BM_RedactLine)->Args({0, 0})->Args({1, 0})->Args({1, 64});
