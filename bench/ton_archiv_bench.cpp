#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dictation/audio/ton_archiv.h"
#include "spitzenspeicher.h"

// Appending an hour of 16 kHz audio in half-second records and reading it
// back whole, with the peak memory of that read.
namespace {

using quorvel::bench::spitze_kb;
using quorvel::bench::spitze_zuruecksetzen;

namespace fs = std::filesystem;
using quorvel::aufnahme_speicher::TonArchiv;

constexpr std::size_t SATZ = 8000;        // 0.5 s at 16 kHz
constexpr std::int64_t SAETZE = 2 * 3600;  // one hour

// The per-user key and every file stay in a folder of their own.
fs::path eigener_ordner() {
  static const fs::path ordner = [] {
    std::string muster = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    fs::path p = ::mkdtemp(muster.data());
    for (const char* v : {"HOME", "APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(v, (p / "daten").c_str(), 1);
    }
    return p;
  }();
  return ordner;
}

void BM_ArchivStundeAnhaengen(benchmark::State& state) {
  const std::vector<float> satz(SATZ, 0.25f);
  int lauf = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path d = eigener_ordner() / ("anhaengen-" + std::to_string(lauf++));
    auto w = std::make_unique<TonArchiv>(d, "local", 16000);
    state.ResumeTiming();
    for (std::int64_t i = 0; i < SAETZE; ++i) w->append(satz, false);
    w->sichern();
    state.PauseTiming();
    w.reset();
    fs::remove_all(d);
    state.ResumeTiming();
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(SAETZE * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchivStundeAnhaengen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ArchivStundeAllesLesen(benchmark::State& state) {
  const fs::path d = eigener_ordner() / "lesen";
  {
    TonArchiv w(d, "local", 16000);
    const std::vector<float> satz(SATZ, 0.25f);
    for (std::int64_t i = 0; i < SAETZE; ++i) w.append(satz, false);
  }
  long zuwachs_kb = 0;
  for (auto _ : state) {
    spitze_zuruecksetzen();  // the peak starts from here
    const long vorher = spitze_kb();
    auto r = std::make_shared<TonArchiv>(d, "local", 16000, false);
    auto ton = r->alles(3600.0);
    benchmark::DoNotOptimize(ton.data());
    zuwachs_kb = spitze_kb() - vorher;
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(SAETZE * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_extra_mb"] = static_cast<double>(zuwachs_kb) / 1024.0;
  state.counters["audio_mb"] = static_cast<double>(SAETZE * SATZ * sizeof(float)) / (1024.0 * 1024.0);
  fs::remove_all(d);
}
BENCHMARK(BM_ArchivStundeAllesLesen)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
