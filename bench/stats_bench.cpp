// The statistics' costs on the interface thread and the dictation path,
// each beside the plain operation it stands on, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/crypto_store.h"
#include "records/namensfilter/badwords.h"
#include "records/stats.h"

namespace {

namespace fs = std::filesystem;
using quorvel::stats::Json;
using quorvel::stats::Stats;

fs::path neuer_ordner() {
  std::string muster = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  return ::mkdtemp(muster.data());
}

// Ten years of days, each with shares of five devices.
Json zehn_jahre() {
  Json tage = Json::object();
  const auto start = std::chrono::sys_days{std::chrono::year{2016} / 1 / 1};
  for (int i = 0; i < 3650; ++i) {
    const std::chrono::year_month_day d{start + std::chrono::days{i}};
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    Json g = Json::object();
    for (const char* geraet : {"A", "B", "C", "D", "E"}) g[geraet] = Json{{"w", 40}, {"d", 3}, {"s", 20.5}};
    tage[name] = Json{{"w", 200}, {"d", 15}, {"s", 102.5}, {"g", g}, {"a", true}};
  }
  return tage;
}

struct Grosser {
  fs::path ordner = neuer_ordner();
  std::unique_ptr<Stats> stats;
  Grosser() {
    stats = std::make_unique<Stats>(ordner / "stats-bench.json", "bench@example.org");
    stats->set_raw_days(zehn_jahre());
  }
  ~Grosser() { fs::remove_all(ordner); }
};

// One booking with its save, and meanwhile how long a streak read on
// another thread waits for the document.
void BM_BuchungMitSpeichernZehnJahre(benchmark::State& state) {
  Grosser g;
  std::atomic<bool> ende{false};
  std::atomic<long long> laengste_ns{0};
  std::thread leser([&] {
    while (!ende) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(g.stats->streak_days());
      const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
      if (ns > laengste_ns) laengste_ns = ns;
    }
  });
  for (auto _ : state) g.stats->record(12, 4.0);
  ende = true;
  leser.join();
  state.counters["streak_wartet_hoechstens_ms"] = static_cast<double>(laengste_ns.load()) / 1e6;
}
BENCHMARK(BM_BuchungMitSpeichernZehnJahre)->Unit(benchmark::kMillisecond);

// The same read on its own, for what the wait above adds to it.
void BM_SerieZehnJahreAllein(benchmark::State& state) {
  Grosser g;
  for (auto _ : state) benchmark::DoNotOptimize(g.stats->streak_days());
}
BENCHMARK(BM_SerieZehnJahreAllein)->Unit(benchmark::kMillisecond);

void BM_EinSchreibenDesselbenDokuments(benchmark::State& state) {
  Grosser g;
  const nlohmann::ordered_json dokument = nlohmann::ordered_json::parse(Json{{"days", g.stats->raw_days()}}.dump());
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::crypto_store::write_json_atomic(g.ordner / "roh.json", dokument, "bench"));
}
BENCHMARK(BM_EinSchreibenDesselbenDokuments)->Unit(benchmark::kMillisecond);

// The name check at its worst, against a 16 ms frame: twenty characters
// that pass the form and reach every reading and list.
void BM_NamenspruefungZwanzigZeichen(benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::badwords::pruefe_name("M4rt1n_V4n_D3r_B3rg9"));
  const double je_pruefung = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                             static_cast<double>(state.iterations());
  state.counters["anteil_am_16ms_bild"] = je_pruefung / 0.016;
}
BENCHMARK(BM_NamenspruefungZwanzigZeichen)->Unit(benchmark::kMicrosecond);

std::string zehntausend_woerter() {
  std::string text;
  const char* woerter[] = {"Die", "Küche", "ist", "neu", "the", "KITCHEN", "is", "new", "und", "groß"};
  for (int i = 0; i < 10000; ++i) {
    text += woerter[i % 10];
    text += i % 17 == 0 ? ". " : " ";
  }
  return text;
}

void BM_WortschatzZehntausendWoerter(benchmark::State& state) {
  const fs::path ordner = neuer_ordner();
  Stats stats(ordner / "stats-bench.json", "bench@example.org");
  const std::string text = zehntausend_woerter();
  for (auto _ : state) benchmark::DoNotOptimize(stats.wortschatz_pruefen(text));
  fs::remove_all(ordner);
}
BENCHMARK(BM_WortschatzZehntausendWoerter)->Unit(benchmark::kMillisecond);

void BM_KleinschreibungDesselbenTexts(benchmark::State& state) {
  const std::string text = zehntausend_woerter();
  for (auto _ : state) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    u.toLower(icu::Locale::getRoot());
    std::string klein;
    benchmark::DoNotOptimize(u.toUTF8String(klein));
  }
}
BENCHMARK(BM_KleinschreibungDesselbenTexts)->Unit(benchmark::kMillisecond);

}  // namespace
