// Peak resident memory of unpacking one large archive member, flat, pinned
// and as a Parakeet package tree, against the member's size: all stream in
// fixed pieces, so the figure should stay at a few MiB whatever the
// member's size.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/gepinnt.h"
#include "models/parakeet_provision/parakeet_provision.h"
#include "spitzenspeicher.h"

namespace fs = std::filesystem;
using namespace quorvel;

namespace {


const fs::path ORDNER = fs::temp_directory_path() / ("quorvel-engine-bench-" + std::to_string(::getpid()));
// The archives and unpacked members go when the run ends.
struct Aufraeumen {
  ~Aufraeumen() {
    std::error_code ec;
    fs::remove_all(ORDNER, ec);
  }
} aufraeumen;

fs::path ordner() {
  fs::create_directories(ORDNER);
  return ORDNER;
}

// An archive with one member of `mb` MiB of zeros (deflated, so the archive
// itself stays small).
fs::path archiv(std::int64_t mb) {
  fs::path zip = ordner() / ("m" + std::to_string(mb) + ".zip");
  if (fs::exists(zip)) return zip;
  fs::path roh = ordner() / "roh";
  std::ofstream(roh).close();
  fs::resize_file(roh, static_cast<std::uintmax_t>(mb) << 20);
  int fehler = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &fehler);
  zip_source_t* quelle = zip_source_file(z, roh.c_str(), 0, -1);
  zip_int64_t i = zip_file_add(z, std::string(engine_provision::_EXE_NAME).c_str(), quelle, 0);
  zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
  zip_close(z);
  fs::remove(roh);
  return zip;
}

template <typename Entpacken>
void messen(benchmark::State& state, Entpacken entpacken) {
  fs::path zip = archiv(state.range(0));
  long spitze = 0;
  for (auto _ : state) {
    fs::path ziel = ordner() / "ziel";
    fs::remove_all(ziel);
    fs::create_directories(ziel);
    quorvel::bench::spitze_zuruecksetzen();
    long basis = quorvel::bench::spitze_kb();
    entpacken(zip, ziel);
    spitze = std::max(spitze, quorvel::bench::spitze_kb() - basis);
    fs::remove_all(ziel);
  }
  state.counters["member_mib"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_growth_kib"] = static_cast<double>(spitze);
}

void BM_FlatUnpack(benchmark::State& state) {
  messen(state, [](const fs::path& zip, const fs::path& ziel) { engine_provision::_unpack_flat(zip, ziel); });
}

void BM_PinnedExtract(benchmark::State& state) {
  messen(state, [](const fs::path& zip, const fs::path& ziel) {
    benchmark::DoNotOptimize(engine_provision::_extract_pinned_archive(zip, ziel));
  });
}

// The model's encoder is a 652 MB member.
void BM_TreeUnpack(benchmark::State& state) {
  messen(state, [](const fs::path& zip, const fs::path& ziel) { parakeet_provision::_entpacken(zip, ziel); });
}

}  // namespace

BENCHMARK(BM_FlatUnpack)->Arg(64)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinnedExtract)->Arg(64)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeUnpack)->Arg(64)->Arg(700)->Iterations(1)->Unit(benchmark::kMillisecond);
