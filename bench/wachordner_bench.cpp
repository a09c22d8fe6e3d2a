#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "daten_ordner.h"
#include "files/eingaenge/wachordner/wachordner.h"

namespace {

namespace fs = std::filesystem;
namespace wo = quorvel::eingaenge::wachordner;

quorvel::bench::DatenOrdner ordner_des_laufs("wachordner");

// A watched folder of `n` small media files and as many results beside them.
fs::path medienordner(int n) {
  const fs::path ordner = ordner_des_laufs.wurzel / ("eingang-" + std::to_string(n));
  if (fs::exists(ordner)) return ordner;
  fs::create_directories(ordner);
  for (int i = 0; i < n; ++i) {
    std::ofstream(ordner / ("aufnahme " + std::to_string(i) + ".mp3"), std::ios::binary) << "ID3";
    std::ofstream(ordner / ("aufnahme " + std::to_string(i) + ".txt"), std::ios::binary) << "text";
  }
  return ordner;
}

// The scan against a bare readdir plus stat of every entry, same run.
void BM_Scanne(benchmark::State& state) {
  const fs::path ordner = medienordner(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wo::scanne(ordner));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Scanne)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ReaddirStat(benchmark::State& state) {
  const fs::path ordner = medienordner(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t summe = 0;
    DIR* d = ::opendir(ordner.c_str());
    while (const dirent* e = ::readdir(d)) {
      struct stat st {};
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) summe += static_cast<std::size_t>(st.st_size);
    }
    ::closedir(d);
    benchmark::DoNotOptimize(summe);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReaddirStat)->Arg(5000)->Unit(benchmark::kMillisecond);

// A steady pass once every file is finished: scan, stability and the
// per-file decision, nothing to process.
class NichtsZuTun : public wo::Verarbeiter {
 public:
  std::string verarbeite(const std::string&, const std::function<bool()>&) override { return {}; }
};

void BM_Tick(benchmark::State& state) {
  const fs::path ordner = medienordner(static_cast<int>(state.range(0)));
  wo::Optionen o;
  o.wache_fabrik = nullptr;
  o.frei = [](const std::string&) { return false; };
  o.stabil_s = 0.0;
  wo::Wachordner w(ordner, ordner_des_laufs.wurzel / "wachordner.json", std::make_shared<NichtsZuTun>(), o);
  w.tick();
  for (auto _ : state) benchmark::DoNotOptimize(w.tick());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tick)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
