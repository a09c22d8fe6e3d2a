#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/logdatei.h"

// A warning in a loop must cost a table update, not a file write, once it is
// only counted.
static void BM_CountedRepeat(benchmark::State& state) {
  std::string folder_template = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  std::filesystem::path folder = ::mkdtemp(folder_template.data());
  auto log = folder / "quorvel.log";
  for (int i = 0; i < 31; ++i) quorvel::logdatei::warnung(log, "[W-190] qt: other " + std::to_string(i));
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::logdatei::warnung(log, "[W-190] qt: Image load failed"));
  quorvel::logdatei::vergessen();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CountedRepeat);
