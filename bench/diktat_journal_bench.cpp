#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/file_ops.h"
#include "records/diktat_journal/journal.h"

namespace fs = std::filesystem;
using namespace quorvel::diktat_journal;

namespace {

fs::path frischer_ordner() {
  std::string muster = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  return ::mkdtemp(muster.data());
}

// A journal whose disk syncs take `sync_ms` each: the line writer and the
// WAV writer sleep instead of syncing.
std::unique_ptr<Journal> langsamer_journal(const fs::path& ordner, int sync_ms) {
  Naehte naehte;
  naehte.zeile_schreiben = [sync_ms](const fs::path&, std::string_view) {
    std::this_thread::sleep_for(std::chrono::milliseconds(sync_ms));
    return std::error_code{};
  };
  auto journal = std::make_unique<Journal>(naehte);
  RettungsAnschluss r;
  r.ordner = [ordner] { return ordner; };
  r.schreibe_wav = [sync_ms](const fs::path& ziel, std::span<const float>, int) -> std::optional<fs::path> {
    std::this_thread::sleep_for(std::chrono::milliseconds(sync_ms));
    return ziel;
  };
  journal->setze_rettung(r);
  journal->aktivieren(ordner);
  return journal;
}

}  // namespace

// Key release on the interface thread: opening a dictation and handing over
// its audio. The cost must not grow with the disk's sync time.
static void BM_BeginnenUndSichern(benchmark::State& state) {
  fs::path ordner = frischer_ordner();
  {
    auto journal = langsamer_journal(ordner, static_cast<int>(state.range(0)));
    auto audio = std::make_shared<const std::vector<float>>(16000 * 5, 0.1f);
    for (auto _ : state) {
      std::string k = journal->beginnen({.dauer_s = 5.0});
      journal->sichern(k, audio);
    }
    journal->abschliessen(0.0);
  }
  fs::remove_all(ordner);
}
BENCHMARK(BM_BeginnenUndSichern)->Arg(0)->Arg(5)->Arg(50)->Iterations(200)->UseRealTime();

// From `beginnen` until its line is synced on disk, through the real writer.
static void BM_BeginnenBisAufDerPlatte(benchmark::State& state) {
  fs::path ordner = frischer_ordner();
  {
    Journal journal;
    journal.aktivieren(ordner);
    for (auto _ : state) {
      std::string k = journal.beginnen({.dauer_s = 5.0});
      benchmark::DoNotOptimize(journal.leeren(10.0));
      state.PauseTiming();
      journal.ende(k, ZUGESTELLT, "D-000", {.protokoll = false});
      journal.leeren(10.0);
      state.ResumeTiming();
    }
  }
  fs::remove_all(ordner);
}
BENCHMARK(BM_BeginnenBisAufDerPlatte)->UseRealTime();

// The same line appended and synced directly, for comparison.
static void BM_ZeileAnhaengenUndSyncen(benchmark::State& state) {
  fs::path ordner = frischer_ordner();
  const std::string text = zeile("0911-113805-1", 1757590685.123,
                                 {{"z", "aufgenommen"}, {"dauer", 5.0}, {"quelle", "mikrofon"},
                                  {"owner_key", "local"}, {"speech_started_at", nullptr}}) + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::file_ops::append(ordner / "journal.jsonl", text, true));
  fs::remove_all(ordner);
}
BENCHMARK(BM_ZeileAnhaengenUndSyncen)->UseRealTime();
