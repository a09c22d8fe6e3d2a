#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/paths.h"
#include "models/asr_integrity.h"
#include "models/model_manager.h"
#include "models/model_manager/intern.h"

namespace {

namespace fs = std::filesystem;

// Bytes this process has read through system calls so far.
long long gelesen() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long wert = 0;
  while (io >> name >> wert) {
    if (name == "rchar:") return wert;
  }
  return 0;
}

}  // namespace

// The readiness check of a verified full-size model (a sparse file): a
// receipt lookup and a status query, never the model's content.
static void BM_IsGgmlAvailableVerified3GB(benchmark::State& state) {
  std::string vorlage = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  fs::path ordner = ::mkdtemp(vorlage.data());
  ::setenv("LOCALAPPDATA", ordner.c_str(), 1);
  ::unsetenv("PROGRAMDATA");
  // The catalogue is read from the sources before the run counts as installed.
  const auto& entry = quorvel::models_catalog::get("de");
  quorvel::paths::set_frozen_for_tests(true);
  fs::path modell = quorvel::model_manager::_eigener_ggml_pfad("de");
  fs::create_directories(modell.parent_path());
  std::ofstream(modell, std::ios::binary).put('x');
  fs::resize_file(modell, static_cast<std::uintmax_t>(entry.ggml_size));
  quorvel::asr_integrity::record_verified(modell, entry.ggml_size, entry.ggml_sha256,
                                          quorvel::model_manager::_receipt_root());
  long long vorher = gelesen();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::model_manager::is_ggml_available("de"));
  state.counters["bytes_read_per_call"] =
      benchmark::Counter(static_cast<double>(gelesen() - vorher) / static_cast<double>(state.iterations()));
  if (!quorvel::model_manager::is_ggml_available("de")) state.SkipWithError("model not ready");
  quorvel::paths::set_frozen_for_tests(std::nullopt);
  fs::remove_all(ordner);
}
BENCHMARK(BM_IsGgmlAvailableVerified3GB);
