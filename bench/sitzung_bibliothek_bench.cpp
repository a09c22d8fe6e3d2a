// The session library: the full card list of 2000 session folders against a
// plain status query of the same folders and their headers in the same run,
// so the cost of reading and shaping the cards stands beside the disk's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "aufnahmen_anlegen.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

struct Bibliothek {
  fs::path basis = fs::temp_directory_path() / ("quorvel-bibliothek-bench-" + std::to_string(::getpid()));
  Bibliothek() { bench::aufnahmen_anlegen(basis, 2000); }
  ~Bibliothek() {
    std::error_code ec;
    fs::remove_all(basis, ec);
  }
};

Bibliothek& bibliothek() {
  static Bibliothek b;
  return b;
}

void karten(benchmark::State& state) {
  const auto& b = bibliothek();
  for (auto _ : state) benchmark::DoNotOptimize(sitzung_bibliothek::lies_eintraege(b.basis));
}

void nur_stat(benchmark::State& state) {
  const auto& b = bibliothek();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(b.basis)) {
      struct stat st{};
      n += ::stat((e.path() / sitzung_bibliothek::META).c_str(), &st) == 0;
      n += ::stat((e.path() / "ton.wav").c_str(), &st) == 0;
    }
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(karten)->Unit(benchmark::kMillisecond);
BENCHMARK(nur_stat)->Unit(benchmark::kMillisecond);

}  // namespace
