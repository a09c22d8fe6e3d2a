#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "daten_ordner.h"
#include "im_kind_messen.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "notes/sprachnotizen/ablage_ordner.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "notes/sprachnotizen/ordnerwache.h"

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

// The watcher's folder summary of 5,000 notes against listing the same
// folder with each entry's size and change time.
void BM_Signatur(benchmark::State& state) {
  const fs::path ordner = notizordner(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ordnerwache::signatur(ordner));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Signatur)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SignaturNurListe(benchmark::State& state) {
  const fs::path ordner = notizordner(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::int64_t summe = 0;
    for (const auto& e : fs::directory_iterator(ordner)) {
      std::error_code ec;
      summe += static_cast<std::int64_t>(e.file_size(ec)) + e.last_write_time(ec).time_since_epoch().count();
    }
    benchmark::DoNotOptimize(summe);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SignaturNurListe)->Arg(5000)->Unit(benchmark::kMillisecond);

// The peak memory of the verified move of the 150 MB wake model, each in a
// child of its own, against the cp program copying the same file and a
// child that does nothing (what a child of this process starts with).
void BM_WeckmodellSpitze(benchmark::State& state) {
  const fs::path quelle = weckmodell();
  const fs::path ziel = ordner_des_laufs.wurzel / "models-spitze";
  const fs::path kopie = ordner_des_laufs.wurzel / "kopie-cp.bin";
  double umzug = 0, cp = 0, leer = 0;
  for (auto _ : state) {
    fs::remove_all(ziel);
    fs::remove(kopie);
    umzug = quorvel::bench::spitze_mib([&] { (void)einstellungen::weckmodell_umziehen(quelle, ziel); });
    cp = quorvel::bench::spitze_mib([&] {
      ::execlp("cp", "cp", quelle.c_str(), kopie.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    });
    leer = quorvel::bench::spitze_mib([] {});
  }
  state.counters["umzug_mib"] = umzug;
  state.counters["cp_mib"] = cp;
  state.counters["leer_mib"] = leer;
}
BENCHMARK(BM_WeckmodellSpitze)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
