// Starting a recorder child until its recording is open (the scripted
// replica core, so no desktop is needed) against spawning /bin/true until
// it has ended, in the same run. The bench is its own child: started with
// --bild-kind it runs the child's branch.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/process.h"
#include "sessions/screen/bild_kind/kind.h"
#include "sessions/screen/bild_kind/kind_griff.h"

namespace {

using namespace quorvel;

void BM_ChildUntilOpen(benchmark::State& state) {
  setenv(bild_kind::DAZA_ENV, "sim", 1);
  std::string muster = (std::filesystem::temp_directory_path() / "quorvel-kindbench-XXXXXX").string();
  if (!mkdtemp(muster.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path ordner = muster;
  int n = 0;
  for (auto _ : state) {
    bild_kind::Kind k({platform::own_executable().string(), "--bild-kind"}, std::nullopt);
    nlohmann::ordered_json p{{"pfad", (ordner / ("bild-" + std::to_string(++n) + ".mp4")).string()}, {"hardware", false}};
    k.sende({{"cmd", "start"}, {"parameter", p}});
    if (!k.warte_offen(bild_kind::START_FRIST_S).empty()) {
      state.SkipWithError("the child did not open");
      break;
    }
    state.PauseTiming();
    k.sende({{"cmd", "stop"}});
    k.beende();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(ordner);
}
BENCHMARK(BM_ChildUntilOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrueUntilExit(benchmark::State& state) {
  for (auto _ : state) {
    auto kind = platform::start_child({"/bin/true", {}, {}, nullptr, true});
    if (!kind.ok()) {
      state.SkipWithError("/bin/true does not start");
      break;
    }
    kind.value->wait(std::chrono::seconds(30));
  }
}
BENCHMARK(BM_TrueUntilExit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == bild_kind::FLAG) {
    return bild_kind::main(std::vector<std::string>(argv + 1, argv + argc));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
