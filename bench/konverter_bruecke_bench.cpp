#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVariantList>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "daten_ordner.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "platform/verzeichnis.h"

// Dropping a folder of 500 voice messages against a bare stat walk of it,
// and a listing of 100000 entries against sorting their names: what the
// interface thread waits for when it takes a folder at once.
namespace {

namespace fs = std::filesystem;
namespace kb = quorvel::konverter_bruecke;
namespace vz = quorvel::platform::verzeichnis;

quorvel::bench::DatenOrdner daten("konverter-bruecke-bench");

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

// 500 small WAV files, as many voice messages as a folder drop takes.
const fs::path& sprachordner() {
  static const fs::path d = [] {
    const fs::path ordner = daten.wurzel / "sprachnachrichten";
    fs::create_directories(ordner);
    std::string wav("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\x10\0\0", 44);
    wav += std::string(4096, '\0');
    for (int i = 0; i < 500; ++i) std::ofstream(ordner / ("PTT-" + std::to_string(i) + ".wav"), std::ios::binary) << wav;
    return ordner;
  }();
  return d;
}

void BM_AblegenOrdner500(benchmark::State& state) {
  app();
  kb::KonverterBruecke b;
  const QVariantList eintrag{QString::fromStdString(sprachordner().string())};
  for (auto _ : state) benchmark::DoNotOptimize(b.ablegen(eintrag));
}
BENCHMARK(BM_AblegenOrdner500)->Unit(benchmark::kMillisecond);

void BM_NackterStatDurchlauf500(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(sprachordner())) {
      struct stat st {};
      n += ::stat(e.path().c_str(), &st) == 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_NackterStatDurchlauf500)->Unit(benchmark::kMillisecond);

std::vector<vz::Eintrag> hunderttausend() {
  std::vector<vz::Eintrag> e;
  for (int i = 0; i < 100000; ++i) e.push_back({"Datei " + std::to_string((i * 7919) % 100000) + ".mp3", true, 0, 1234, 1.7e9});
  return e;
}

void BM_OrdnerLesen100000(benchmark::State& state) {
  vz::simulieren({{"/liste", {hunderttausend(), 0, false}}});
  for (auto _ : state) benchmark::DoNotOptimize(kb::ordner_lesen("/liste", ""));
  vz::simulieren({});
}
BENCHMARK(BM_OrdnerLesen100000)->Unit(benchmark::kMillisecond);

void BM_NamenSortieren100000(benchmark::State& state) {
  const auto e = hunderttausend();
  for (auto _ : state) {
    std::vector<std::string> namen;
    namen.reserve(e.size());
    for (const auto& x : e) namen.push_back(x.name);
    std::sort(namen.begin(), namen.end());
    benchmark::DoNotOptimize(namen);
  }
}
BENCHMARK(BM_NamenSortieren100000)->Unit(benchmark::kMillisecond);

}  // namespace
