#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "daten_ordner.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/einstellungen.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::sprachnotizen;

quorvel::bench::DatenOrdner ordner_des_laufs("notizablage");

// A notes folder of `n` notes of a dictation's size, made once per size.
fs::path notizordner(int n) {
  const fs::path ordner = ordner_des_laufs.wurzel / ("notizen-" + std::to_string(n));
  if (fs::exists(ordner)) return ordner;
  fs::create_directories(ordner);
  for (int i = 0; i < n; ++i) {
    typen::Notiz notiz = ablage::neu("Notiz " + std::to_string(i), typen::Prioritaet::ZWEI, typen::Quelle::SPRACHE,
                                     std::string(400, 'x'));
    std::ofstream(ordner / ("Notiz " + std::to_string(i) + ".md"), std::ios::binary) << ablage::als_text(notiz);
  }
  return ordner;
}

// The store's listing against a plain read of the same files in the same
// run: what the parsing, the checks and the ordering add.
void BM_LesenDerAblage(benchmark::State& state) {
  const fs::path ordner = notizordner(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ablage::lesen(ordner));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LesenDerAblage)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LesenNurBytes(benchmark::State& state) {
  const fs::path ordner = notizordner(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t summe = 0;
    for (const auto& e : fs::directory_iterator(ordner)) {
      std::string roh;
      (void)quorvel::file_ops::read(e.path(), roh);
      summe += roh.size();
    }
    benchmark::DoNotOptimize(summe);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LesenNurBytes)->Arg(5000)->Unit(benchmark::kMillisecond);

// The wake model's move (hash, space check, copy, verify) against a plain
// copy of the same file.
fs::path weckmodell() {
  const fs::path quelle = ordner_des_laufs.wurzel / "alt" / "ggml-base.bin";
  if (fs::exists(quelle)) return quelle;
  fs::create_directories(quelle.parent_path());
  std::ofstream aus(quelle, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (int i = 0; i < 150; ++i) {
    for (std::size_t k = 0; k < block.size(); k += 4096) block[k] = static_cast<char>(i + k);
    aus << block;
  }
  return quelle;
}

void BM_WeckmodellUmzug(benchmark::State& state) {
  const fs::path quelle = weckmodell();
  const fs::path ziel = ordner_des_laufs.wurzel / "models";
  for (auto _ : state) {
    fs::remove_all(ziel);
    benchmark::DoNotOptimize(einstellungen::weckmodell_umziehen(quelle, ziel));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(quelle)));
}
BENCHMARK(BM_WeckmodellUmzug)->Unit(benchmark::kMillisecond);

void BM_WeckmodellNurKopie(benchmark::State& state) {
  const fs::path quelle = weckmodell();
  const fs::path ziel = ordner_des_laufs.wurzel / "kopie.bin";
  for (auto _ : state) {
    fs::remove(ziel);
    fs::copy_file(quelle, ziel);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(quelle)));
}
BENCHMARK(BM_WeckmodellNurKopie)->Unit(benchmark::kMillisecond);

}  // namespace
