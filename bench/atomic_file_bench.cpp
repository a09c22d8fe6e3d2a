#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/atomic_file.h"

// Cost of one durable settings-sized replacement (fsync included).
static void BM_ReplaceSettingsFile(benchmark::State& state) {
  std::string folder_template =
      (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  std::filesystem::path folder = ::mkdtemp(folder_template.data());
  std::string content(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::atomic_file::replace(folder / "config.json", content));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReplaceSettingsFile)->Arg(8 << 10)->Arg(1 << 20);
