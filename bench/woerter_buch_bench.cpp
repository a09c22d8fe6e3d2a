#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "account/woerter_buch.h"
#include "core/file_ops.h"

namespace {

namespace fs = std::filesystem;
using quorvel::woerter_buch::Buch;

fs::path neuer_ordner() {
  std::string muster = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  return ::mkdtemp(muster.data());
}

// One booking on the dictation path, fsync included: the ledger's cost over
// the plain durable append of the same bytes below is its bookkeeping.
void BM_BuchenEinerZeile(benchmark::State& state) {
  const fs::path ordner = neuer_ordner();
  Buch buch([&] { return ordner / "woerter_buch.jsonl"; });
  for (auto _ : state) benchmark::DoNotOptimize(buch.buchen("0123456789abcdef", 12));
  fs::remove_all(ordner);
}
BENCHMARK(BM_BuchenEinerZeile);

void BM_AnhaengenUndFsyncDerselbenBytes(benchmark::State& state) {
  const fs::path ordner = neuer_ordner();
  Buch probe([&] { return ordner / "probe.jsonl"; });
  const auto zeile = probe.buchen("0123456789abcdef", 12);
  const std::string bytes = zeile ? zeile->dump() + "\n" : std::string(220, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::file_ops::append(ordner / "roh.jsonl", bytes, true));
  fs::remove_all(ordner);
}
BENCHMARK(BM_AnhaengenUndFsyncDerselbenBytes);

// The interface reads the words under review while another thread books
// and its disk write stalls (Arg 1: 50 ms per append): the read must cost
// the same either way.
void BM_InPruefungWaehrendEinSchreibenHaengt(benchmark::State& state) {
  const fs::path ordner = neuer_ordner();
  Buch buch([&] { return ordner / "woerter_buch.jsonl"; });
  buch.buchen("konto", 3);
  if (state.range(0) != 0) {
    quorvel::file_ops::set_fault_injector([](quorvel::file_ops::Op op, const fs::path&) {
      if (op == quorvel::file_ops::Op::Append) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::error_code{};
    });
  }
  std::atomic<bool> halt{false};
  std::thread schreiber([&] {
    while (!halt.load()) buch.buchen("konto", 1);
  });
  for (auto _ : state) benchmark::DoNotOptimize(buch.in_pruefung("konto"));
  halt.store(true);
  schreiber.join();
  quorvel::file_ops::set_fault_injector({});
  fs::remove_all(ordner);
}
BENCHMARK(BM_InPruefungWaehrendEinSchreibenHaengt)->Arg(0)->Arg(1);

}  // namespace
