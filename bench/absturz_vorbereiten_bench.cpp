// The start report's fast part after an unclean end, with a 4 MiB dictation
// journal, against a plain copy of that journal: the part runs on the
// interface thread before the window stands, and copying the journal aside
// is most of what it does.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "watch/absturz.h"
#include "watch/absturz_bericht.h"

namespace {

namespace fs = std::filesystem;

// An app data folder with the marker of an ended process and a 4 MiB journal.
const fs::path& ordner() {
  static const fs::path o = [] {
    char muster[] = "/tmp/absturz-bench-XXXXXX";
    const fs::path wurzel = ::mkdtemp(muster);
    fs::path journal = wurzel;
    for (auto teil : quorvel::absturz_bericht::JOURNAL_PFAD_TEILE) journal /= std::string(teil);
    fs::create_directories(journal.parent_path());
    std::ofstream aus(journal, std::ios::binary);
    const std::string zeile =
        R"({"k": "1229-101500-1", "t": 1798585000.25, "z": "gesichert", "stationen": "aufnahme,gesichert"})"
        "\n";
    for (std::size_t n = 0; n < 4u * 1024 * 1024; n += zeile.size()) aus << zeile;
    const pid_t kind = ::fork();
    if (kind == 0) ::_exit(0);
    ::waitpid(kind, nullptr, 0);
    std::ofstream(wurzel / "lauf.json") << R"({"pid": )" << kind
                                        << R"(, "start": 1798585000.0, "version": "1.0.68", "lebenszeichen": 1798585600.0})";
    return wurzel;
  }();
  return o;
}

void vorbereiten(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::absturz::bericht_vorbereiten(ordner()));
}
BENCHMARK(vorbereiten)->Unit(benchmark::kMillisecond)->UseRealTime();

void nur_kopieren(benchmark::State& state) {
  fs::path journal = ordner();
  for (auto teil : quorvel::absturz_bericht::JOURNAL_PFAD_TEILE) journal /= std::string(teil);
  const fs::path ziel = ordner() / "kopie.jsonl";
  for (auto _ : state) fs::copy_file(journal, ziel, fs::copy_options::overwrite_existing);
}
BENCHMARK(nur_kopieren)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
