// Saving a two-hour session (microphone and stereo desktop at 48 kHz, the
// live recognition file complete, the level counts stored, as a session
// that ended normally leaves it) into a 24-bit WAV with four mixing threads
// against one, in the same run, with the peak resident memory of each: the
// pass holds a bounded number of chunks, so memory must not follow the
// length. The raw tracks and the recognition file are sparse, so reading
// them costs no disk; the user file (about 2 GB) is written for real and
// removed after each round. QUORVEL_BENCH_STUNDEN changes the length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sessions/audio/sitzung_ton/pegel.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "sessions/roh_lager.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung/speichern.h"
#include "sessions/sitzung/spur.h"
#include "spitzenspeicher.h"

namespace {

using quorvel::bench::spitze_mb;
using quorvel::bench::spitze_zuruecksetzen;

namespace fs = std::filesystem;
using namespace quorvel;

double stunden() {
  const char* s = std::getenv("QUORVEL_BENCH_STUNDEN");
  return s && *s ? std::atof(s) : 2.0;
}

void sparsam(const fs::path& datei, const std::string& kopf, std::uint64_t groesse) {
  const int fd = ::open(datei.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd < 0 || (!kopf.empty() && ::write(fd, kopf.data(), kopf.size()) != static_cast<ssize_t>(kopf.size())) ||
      ::ftruncate(fd, static_cast<off_t>(groesse)) != 0) {
    std::perror("bench file");
  }
  if (fd >= 0) ::close(fd);
}

struct Aufnahme {
  fs::path basis = fs::temp_directory_path() / ("quorvel-speichern-bench-" + std::to_string(::getpid()));
  fs::path ordner = basis / "00112233445566778899aabbccddeeff";
  fs::path ablage = basis / "ablage";
  std::int64_t rahmen = static_cast<std::int64_t>(stunden() * 3600 * sitzung::RATE);

  Aufnahme() {
    sitzung_ton::PegelZaehler zaehler;
    std::vector<float> probe(sitzung::RATE);
    for (std::size_t i = 0; i < probe.size(); ++i) probe[i] = 0.2f * std::sin(0.03f * static_cast<float>(i));
    zaehler.nimm(probe);
    for (const auto& [name, k] : {std::pair{sitzung::SPUR_MIKRO, 1}, std::pair{sitzung::SPUR_DESKTOP, 2}}) {
      roh_lager::RohLager l(ordner / name, "konto", {sitzung::RATE * k, true});
      l.close();
      sparsam(ordner / name / roh_lager::DATEI, {}, static_cast<std::uint64_t>(rahmen * k) * 4);
    }
    const std::int64_t rahmen_16 = rahmen / 3;
    sparsam(ordner / sitzung::ERKENNUNG_DATEI, sitzung_ton::wav_kopf(2, 16000, static_cast<std::uint64_t>(rahmen_16), 16),
            sitzung_ton::wav_kopf(2, 16000, static_cast<std::uint64_t>(rahmen_16), 16).size() +
                static_cast<std::uint64_t>(rahmen_16) * 4);
    sitzung::schreibe_angaben(ordner, {{"mikro_pegel", zaehler.stand()},
                                       {"zustand", "aufgenommen"},
                                       {"spuren", {"mikro", "desktop"}},
                                       {"begonnen", "2024-05-01T14:30:59+02:00"},
                                       {"aufnahme_rate", sitzung::RATE},
                                       {"kanaele", {{"mikro", 1}, {"desktop", 2}}},
                                       {"erkennung_rahmen", rahmen_16}});
  }
  ~Aufnahme() {
    std::error_code ec;
    fs::remove_all(basis, ec);
  }
};

Aufnahme& aufnahme() {
  static Aufnahme a;
  return a;
}

void BM_SaveTwoHours(benchmark::State& state) {
  auto& a = aufnahme();
  sitzung::SpeicherOptionen o;
  o.prozessoren = static_cast<int>(state.range(0));
  double spitze = 0;
  for (auto _ : state) {
    spitze_zuruecksetzen();
    const double ruhend = spitze_mb();
    const fs::path datei = sitzung::speichere(a.ordner, "konto", a.ablage, o);
    spitze = std::max(spitze, spitze_mb() - ruhend);
    state.PauseTiming();
    std::error_code ec;
    fs::remove(datei, ec);
    state.ResumeTiming();
  }
  state.counters["peak_mb_over_start"] = spitze;
  state.counters["hours"] = stunden();
  state.counters["threads"] = static_cast<double>(o.prozessoren);
}
BENCHMARK(BM_SaveTwoHours)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
