#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>

#include "update/datensicherung/datensicherung.h"

// Sealing and opening a move package of a 50 MB data set, beside the bare
// key derivation of the same parameters: the package's own cost is the
// difference. Peak resident memory is reported as a counter.
namespace {

namespace ds = quorvel::datensicherung;

const ds::Json& datensatz() {
  static const ds::Json paket = [] {
    std::mt19937 zufall(7);
    ds::Json verlauf = ds::Json::array();
    std::size_t groesse = 0;
    for (int i = 0; groesse < (50u << 20); ++i) {
      std::string text(480, ' ');
      for (auto& c : text) c = static_cast<char>('a' + zufall() % 26);
      groesse += text.size() + 40;
      verlauf.push_back({{"id", i}, {"ts", 1700000000 + i}, {"text", std::move(text)}});
    }
    ds::Json p = {{"format", ds::FORMAT}, {"version", 1}, {"dateien", {{"history.json", std::move(verlauf)}}}};
    p["pruefsumme"] = "";
    return p;
  }();
  return paket;
}

double spitze_mb() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

void BM_BareScrypt(benchmark::State& state) {
  unsigned char salz[16], key[32];
  RAND_bytes(salz, sizeof salz);
  const std::string pw = "Umzug-2026!";
  for (auto _ : state) {
    EVP_PBE_scrypt(pw.data(), pw.size(), salz, sizeof salz, std::uint64_t{1} << ds::SCRYPT_EXP, 8, 1,
                   (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20), key, sizeof key);
    benchmark::DoNotOptimize(key);
  }
  state.counters["peak_rss_mb"] = spitze_mb();
}
BENCHMARK(BM_BareScrypt)->Unit(benchmark::kMillisecond);

void BM_SealMovePackage50MB(benchmark::State& state) {
  const ds::Json& p = datensatz();
  for (auto _ : state) benchmark::DoNotOptimize(ds::verpacken_umzug(p, "Umzug-2026!"));
  state.counters["peak_rss_mb"] = spitze_mb();
}
BENCHMARK(BM_SealMovePackage50MB)->Unit(benchmark::kMillisecond);

void BM_OpenMovePackage50MB(benchmark::State& state) {
  ds::Json p = datensatz();
  // A record that opens: its checksum over its files.
  const std::string summe = [&] {
    std::string k = ds::kanonisch(p["dateien"]);
    unsigned char d[32];
    unsigned int n = 0;
    EVP_Digest(k.data(), k.size(), d, &n, EVP_sha256(), nullptr);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
      out += HEX[d[i] >> 4];
      out += HEX[d[i] & 15];
    }
    return out;
  }();
  p["pruefsumme"] = summe;
  const std::string paket = ds::verpacken_umzug(p, "Umzug-2026!");
  for (auto _ : state) benchmark::DoNotOptimize(ds::auspacken(paket, "Umzug-2026!"));
  state.counters["peak_rss_mb"] = spitze_mb();
}
BENCHMARK(BM_OpenMovePackage50MB)->Unit(benchmark::kMillisecond);

}  // namespace
