// Session audio: the streaming 16 kHz resampler against the batch one on the
// same audio (the stream must not cost much more per audio second); a 10 s
// mixer piece on four threads against one; the mixer's memory over a long
// mix stays flat; and a raw-store append with its forced flush against a
// plain write of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "dictation/audio/resample.h"
#include "dictation/audio/umtaster.h"
#include "sessions/audio/sitzung_ton/mischer.h"
#include "sessions/roh_lager.h"

namespace {

using namespace quorvel;

std::vector<float> rauschen(std::size_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> v(-0.5f, 0.5f);
  std::vector<float> x(n);
  for (auto& s : x) s = v(gen);
  return x;
}

void audio_sekunden(benchmark::State& state, double je_lauf) {
  state.counters["audio_s_per_s"] =
      benchmark::Counter(je_lauf * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void umtaster_strom(benchmark::State& state) {
  const auto x = rauschen(48000 * 10);
  for (auto _ : state) {
    audio::Umtaster u(48000);
    std::size_t n = 0;
    for (std::size_t a = 0; a < x.size(); a += 960) n += u.gib(std::span(x).subspan(a, 960)).size();
    n += u.gib({}, true).size();
    benchmark::DoNotOptimize(n);
  }
  audio_sekunden(state, 10);
}
BENCHMARK(umtaster_strom)->Unit(benchmark::kMillisecond);

void resample_batch(benchmark::State& state) {
  const auto x = rauschen(48000 * 10);
  for (auto _ : state) benchmark::DoNotOptimize(audio::_resample(x, 48000).data());
  audio_sekunden(state, 10);
}
BENCHMARK(resample_batch)->Unit(benchmark::kMillisecond);

// A memory track as the saver reads it.
class Speicher : public sitzung_ton::TonLager {
 public:
  explicit Speicher(std::vector<float> x) : x_(std::move(x)) {}
  std::int64_t len() const override { return static_cast<std::int64_t>(x_.size()); }
  std::vector<float> read(std::int64_t a, std::int64_t b) override { return {x_.begin() + a, x_.begin() + b}; }

 private:
  std::vector<float> x_;
};

// Pieces of 10 s over one minute of a two-track session, on `faeden` threads.
void mischen(benchmark::State& state) {
  const int faeden = static_cast<int>(state.range(0));
  const std::int64_t n = 48000 * 60, stueck = 480000;
  Speicher mikro(rauschen(static_cast<std::size_t>(n))), desktop(rauschen(static_cast<std::size_t>(2 * n)));
  sitzung_ton::LagerLeser ml(mikro), dl(desktop, 2);
  sitzung_ton::Mischer mix(&ml, &dl, 1.5);
  for (auto _ : state) {
    std::vector<std::jthread> t;
    for (int k = 0; k < faeden; ++k) {
      t.emplace_back([&, k] {
        for (std::int64_t a = k * stueck; a < n; a += faeden * stueck) {
          benchmark::DoNotOptimize(mix.rechne(a, std::min(n, a + stueck)).x.data());
        }
      });
    }
  }
  audio_sekunden(state, 60);
}
BENCHMARK(mischen)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two hours mixed piece by piece: the peak resident size after it is what
// one piece needs, whatever the length (the tracks themselves are computed
// on the fly, not held).
class Erzeugt : public sitzung_ton::Leser {
 public:
  explicit Erzeugt(int k) : k_(k) {}
  int kanaele() const override { return k_; }
  std::int64_t rahmen() const override { return std::int64_t{48000} * 7200; }
  sitzung_ton::Block lies(std::int64_t a, std::int64_t b) override {
    std::vector<float> x(static_cast<std::size_t>(std::max<std::int64_t>(0, b - a) * k_));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(a + static_cast<std::int64_t>(i))));
    return sitzung_ton::Block::neu(std::move(x), k_);
  }

 private:
  int k_;
};

// The resident size now (not the process's peak, which the benches before
// this one have already raised).
double rss_mib() {
  long seiten = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &seiten, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void mischen_zwei_stunden(benchmark::State& state) {
  Erzeugt mikro(1), desktop(2);
  sitzung_ton::Mischer mix(&mikro, &desktop, 1.0);
  const std::int64_t zehn_minuten = std::int64_t{48000} * 600;
  double nach_zehn = 0, hoechst = 0;
  for (auto _ : state) {
    for (std::int64_t a = 0; a < mix.rahmen(); a += 480000) {
      benchmark::DoNotOptimize(mix.lies(a, std::min(mix.rahmen(), a + 480000)).data());
      if (a % zehn_minuten == 0) {
        const double jetzt = rss_mib();
        if (a == zehn_minuten) nach_zehn = jetzt;
        hoechst = std::max(hoechst, jetzt);
      }
    }
  }
  // Flat: the resident size after two hours is the one after ten minutes.
  state.counters["rss_10min_mib"] = nach_zehn;
  state.counters["rss_2h_mib"] = rss_mib();
  state.counters["rss_max_mib"] = hoechst;
}
BENCHMARK(mischen_zwei_stunden)->Iterations(1)->Unit(benchmark::kSecond);

std::filesystem::path ordner(const char* name) {
  auto p = std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(p);
  return p;
}

void roh_lager_anhaengen(benchmark::State& state) {
  const auto stueck = rauschen(48000 * 2);
  const auto o = ordner("roh");
  roh_lager::RohLager lager(o, "bench", {48000});
  for (auto _ : state) benchmark::DoNotOptimize(lager.append(stueck));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stueck.size() * 4));
  lager.close();
  std::filesystem::remove_all(o.parent_path());
}
BENCHMARK(roh_lager_anhaengen)->Unit(benchmark::kMillisecond);

void schlichtes_schreiben(benchmark::State& state) {
  const auto stueck = rauschen(48000 * 2);
  const auto o = ordner("schlicht");
  std::filesystem::create_directories(o);
  const int fd = ::open((o / "ton.f32").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, stueck.data(), stueck.size() * 4));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stueck.size() * 4));
  ::close(fd);
  std::filesystem::remove_all(o.parent_path());
}
BENCHMARK(schlichtes_schreiben)->Unit(benchmark::kMillisecond);

}  // namespace
