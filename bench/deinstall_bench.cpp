#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "update/deinstall/raeumen.h"

// The uninstall's clean-up run over a full installation (10,000 small files
// and 2 GB of sparse model files), against a plain bottom-up unlink walk of
// the same tree in the same run. The whole hook has 30 s.
namespace {

namespace fs = std::filesystem;
using quorvel::deinstall::Umg;

struct Baum {
  fs::path wurzel;
  Umg umg;
};

Baum anlegen() {
  std::string muster = (fs::temp_directory_path() / "quorvel-deinstall-bench-XXXXXX").string();
  Baum b;
  b.wurzel = ::mkdtemp(muster.data());
  for (const char* n : {"appdata", "localappdata", "temp", "programdata", "home"}) fs::create_directories(b.wurzel / n);
  const fs::path lokal = b.wurzel / "localappdata" / "Quorvel";
  for (int i = 0; i < 10000; ++i) {
    const fs::path p = lokal / "cache" / std::to_string(i % 100) / (std::to_string(i) + ".bin");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
  }
  for (int i = 0; i < 4; ++i) {
    const fs::path p = lokal / "models" / ("m" + std::to_string(i) + ".bin");
    fs::create_directories(p.parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
    [[maybe_unused]] const int r = ::ftruncate(fd, off_t{512} << 20);
    ::close(fd);
  }
  b.umg = std::map<std::string, std::string>{
      {"APPDATA", (b.wurzel / "appdata").string()},         {"LOCALAPPDATA", (b.wurzel / "localappdata").string()},
      {"TEMP", (b.wurzel / "temp").string()},               {"PROGRAMDATA", (b.wurzel / "programdata").string()},
      {"USERPROFILE", (b.wurzel / "home").string()},        {"QUORVEL_TESTMODUS", "1"},
      {quorvel::deinstall::TESTWURZEL, b.wurzel.string()},
  };
  return b;
}

void BM_CleanupRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Baum b = anlegen();
    quorvel::deinstall::Raeumauftrag a;
    a.argv = {"Quorvel-Daza", quorvel::deinstall::HAKEN};
    a.umg = b.umg;
    a.exe = "/nirgends/Quorvel-Daza";
    state.ResumeTiming();
    auto bericht = quorvel::deinstall::raeumen(a);
    state.PauseTiming();
    if (!bericht["fehler"].empty()) state.SkipWithError(bericht["fehler"].dump().c_str());
    fs::remove_all(b.wurzel);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CleanupRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainUnlinkWalk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Baum b = anlegen();
    state.ResumeTiming();
    ::nftw(
        (b.wurzel / "localappdata" / "Quorvel").c_str(),
        [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 64, FTW_DEPTH | FTW_PHYS);
    state.PauseTiming();
    fs::remove_all(b.wurzel);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlainUnlinkWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
