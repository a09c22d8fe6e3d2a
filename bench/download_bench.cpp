#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/sha256.h"
#include "fake_model_host.h"
#include "models/downloader.h"

// The resumable download of a 1 GiB file from the loopback host, with its
// part-file bookkeeping, throttled reports and the final SHA-256 pass,
// against a plain libcurl fetch of the same file into a file.
namespace {

namespace fs = std::filesystem;
using quorvel::testing::FakeModelHost;

constexpr std::int64_t GROESSE = std::int64_t{1} << 30;

struct Umgebung {
  FakeModelHost host;
  fs::path ordner;
  std::string hash;

  Umgebung() {
    std::string vorlage = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    ordner = ::mkdtemp(vorlage.data());
    host.datei("/modell.bin", GROESSE);
    quorvel::sha256::Stream digest;
    for (std::int64_t ab = 0; ab < GROESSE; ab += 1 << 24) digest.update(FakeModelHost::bytes(1, ab, 1 << 24));
    hash = digest.hex();
  }
  ~Umgebung() { fs::remove_all(ordner); }
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

// Before each run neither row's file is left: a file kept from the last run
// would be overwritten in place, and the pages the other row left unwritten
// would be written back during this one.
void ohne_dateien(const Umgebung& u) {
  for (const auto& eintrag : fs::directory_iterator(u.ordner)) fs::remove_all(eintrag.path());
}

void BM_Download(benchmark::State& state) {
  auto& u = umgebung();
  auto ziel = (u.ordner / "modell.bin").string();
  std::int64_t berichte = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ohne_dateien(u);
    state.ResumeTiming();
    quorvel::downloader::Optionen o;
    o.sha256 = u.hash;
    o.expected_size = GROESSE;
    o.progress.report = [&](std::int64_t, std::int64_t) { ++berichte; };
    quorvel::downloader::download(u.host.url("/modell.bin"), ziel, o);
  }
  state.SetBytesProcessed(state.iterations() * GROESSE);
  state.counters["berichte"] = static_cast<double>(berichte) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::size_t schreiben(char* daten, std::size_t groesse, std::size_t anzahl, void* fd) {
  return static_cast<std::size_t>(::write(*static_cast<int*>(fd), daten, groesse * anzahl));
}

void BM_PlainCurl(benchmark::State& state) {
  auto& u = umgebung();
  auto ziel = (u.ordner / "roh.bin").string();
  auto url = u.host.url("/modell.bin");
  for (auto _ : state) {
    state.PauseTiming();
    ohne_dateien(u);
    state.ResumeTiming();
    int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &schreiben);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("fetch failed");
    curl_easy_cleanup(curl);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * GROESSE);
}
BENCHMARK(BM_PlainCurl)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
