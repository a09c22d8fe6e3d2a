#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "daten_ordner.h"
#include "files/eingaenge/pc_ton/pc_ton.h"

namespace {

namespace fs = std::filesystem;
namespace pt = quorvel::eingaenge::pc_ton;

quorvel::bench::DatenOrdner ordner_des_laufs("pc_ton");

// A source the bench plays into on its own thread.
struct Quelle : pt::Tonquelle {
  explicit Quelle(pt::Block b_) : b(std::move(b_)) {}
  void start() override {}
  void stop() override {}
  pt::Block b;
};

std::vector<float> sprache(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.1f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  return v;
}

// One 10 ms block into a run whose buffer holds up to 20 s of speech
// without a pause (the worst case of the cut decision), against a plain copy
// of the same block in the same run.
void BM_AufTon(benchmark::State& state) {
  pt::Block block;
  pt::Optionen o;
  o.tonquelle = [&](pt::Block b) {
    block = b;
    return std::make_unique<Quelle>(b);
  };
  o.zwischen_ordner = ordner_des_laufs.wurzel / "roh";
  o.freier_platz = [](const fs::path&) { return std::int64_t{1} << 40; };
  pt::PcTonMitschrift p([](const std::vector<float>&) -> pt::Ergebnis { return std::string(); }, o);
  p.start();
  const auto b = sprache(160);
  for (auto _ : state) block(b.data(), b.size());
  state.counters["s_ton"] = p.dauer_s();
  p.abbrechen();
}
BENCHMARK(BM_AufTon);

void BM_KopieDesBlocks(benchmark::State& state) {
  const auto b = sprache(160);
  std::vector<float> ziel(160);
  for (auto _ : state) {
    std::memcpy(ziel.data(), b.data(), b.size() * sizeof(float));
    benchmark::DoNotOptimize(ziel.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KopieDesBlocks);

// The resident memory after a simulated 6 h run whose recogniser never gets
// its turn: the backlog stays bounded, only the gap sentences grow.
long rss_kb() {
  std::ifstream s("/proc/self/status");
  std::string zeile;
  while (std::getline(s, zeile)) {
    if (zeile.rfind("VmRSS:", 0) == 0) return std::stol(zeile.substr(6));
  }
  return -1;
}

void BM_SechsStunden(benchmark::State& state) {
  for (auto _ : state) {
    pt::Block block;
    pt::Optionen o;
    o.tonquelle = [&](pt::Block b) {
      block = b;
      return std::make_unique<Quelle>(b);
    };
    o.zwischen_ordner = ordner_des_laufs.wurzel / "roh6";
    o.freier_platz = [](const fs::path&) { return std::int64_t{1} << 40; };
    o.darf_weiter = [] { return false; };
    pt::PcTonMitschrift p([](const std::vector<float>&) -> pt::Ergebnis { return std::string(); }, o);
    p.start();
    const long vorher = rss_kb();
    // Speech of 2 s and a pause, in 100 ms blocks.
    auto stueck = sprache(32000);
    stueck.resize(32000 + 12800, 0.0f);
    for (double s = 0; s < 6 * 3600; s += 2.8) {
      for (std::size_t i = 0; i < stueck.size(); i += 1600) block(stueck.data() + i, 1600);
    }
    state.counters["rss_zuwachs_mb"] = static_cast<double>(rss_kb() - vorher) / 1024.0;
    state.counters["luecken"] = static_cast<double>(p.saetze().size());
    p.abbrechen();
  }
}
BENCHMARK(BM_SechsStunden)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
