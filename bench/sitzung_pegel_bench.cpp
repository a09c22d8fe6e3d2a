// The recognition's level pass over a 10-hour two-track session file against
// a plain sequential read of the same bytes, in the same run, with the peak
// resident memory of each (the pass reads 30 s at a time, so it stays near
// the size of its level rows: about 10 MB for ten hours). The file is sparse:
// the disk is not what is measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sessions/sitzung_erkennung/pegel.h"
#include "spitzenspeicher.h"

namespace {

using quorvel::bench::spitze_mb;
using quorvel::bench::spitze_zuruecksetzen;

namespace fs = std::filesystem;
using namespace quorvel;

constexpr std::int64_t STUNDEN = 10;
constexpr std::int64_t RAHMEN = STUNDEN * 3600 * sitzung_erkennung::RATE;

void le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void le16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

struct Aufnahme {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-pegel-bench-" + std::to_string(::getpid()) + ".wav");
  Aufnahme() {
    const std::uint32_t daten = static_cast<std::uint32_t>(RAHMEN * 4);
    std::string kopf = "RIFF";
    le32(kopf, 36 + daten);
    kopf += "WAVEfmt ";
    le32(kopf, 16);
    le16(kopf, 1);
    le16(kopf, 2);
    le32(kopf, 16000);
    le32(kopf, 16000 * 4);
    le16(kopf, 4);
    le16(kopf, 16);
    kopf += "data";
    le32(kopf, daten);
    const int fd = ::open(pfad.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || ::write(fd, kopf.data(), kopf.size()) != static_cast<ssize_t>(kopf.size()) ||
        ::ftruncate(fd, static_cast<off_t>(kopf.size() + daten)) != 0) {
      std::perror("bench file");
    }
    if (fd >= 0) ::close(fd);
  }
  ~Aufnahme() {
    std::error_code ec;
    fs::remove(pfad, ec);
  }
};

Aufnahme& aufnahme() {
  static Aufnahme a;
  return a;
}

// The figure kept is the largest rise of any round: a later round may reuse
// pages an earlier one made resident.
void BM_LevelPass(benchmark::State& state) {
  const auto& a = aufnahme();
  double ruhend = 0, spitze = 0;
  for (auto _ : state) {
    spitze_zuruecksetzen();
    ruhend = spitze_mb();
    auto d = sitzung_erkennung::_oeffne(a.pfad);
    const auto p = sitzung_erkennung::_pegel(d.f, d.kopf);
    benchmark::DoNotOptimize(p.werte.data());
    spitze = std::max(spitze, spitze_mb() - ruhend);
  }
  state.counters["peak_mb_over_start"] = spitze;
  state.counters["hours"] = STUNDEN;
}
BENCHMARK(BM_LevelPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainSequentialRead(benchmark::State& state) {
  const auto& a = aufnahme();
  std::vector<char> puffer(1 << 20);
  double ruhend = 0, spitze = 0;
  for (auto _ : state) {
    spitze_zuruecksetzen();
    ruhend = spitze_mb();
    std::ifstream f(a.pfad, std::ios::binary);
    std::uint64_t summe = 0;
    while (f.read(puffer.data(), static_cast<std::streamsize>(puffer.size())) || f.gcount() > 0) {
      summe += static_cast<unsigned char>(puffer[0]);
      if (!f) break;
    }
    benchmark::DoNotOptimize(summe);
    spitze = std::max(spitze, spitze_mb() - ruhend);
  }
  state.counters["peak_mb_over_start"] = spitze;
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
