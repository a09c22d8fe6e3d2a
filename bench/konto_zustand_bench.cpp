#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "account/account.h"
#include "account/zustand_intern.h"
#include "core/paths.h"
#include "platform/file_identity.h"

// Reading the account state at every dictation: a cache hit should cost
// about what one status query of account.bin costs, while a miss pays for
// unprotecting and parsing the file.
namespace {

namespace fs = std::filesystem;
using namespace quorvel;

// Data folders of the run's own, with one signed-in state stored.
class Konto {
 public:
  Konto() {
    std::string vorlage = (fs::temp_directory_path() / "quorvel-konto-bench-XXXXXX").string();
    wurzel_ = ::mkdtemp(vorlage.data());
    for (const char* name : {"HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA"}) {
      fs::create_directories(wurzel_ / name);
      ::setenv(name, (wurzel_ / name).c_str(), 1);
    }
    paths::nutzerordner_vergessen();
    account::AccountState st;
    st.status = "active";
    st.email = "bench@example.org";
    st.access_token = std::string(600, 'a') + "." + std::string(88, 'b');
    st.refresh_token = std::string(43, 'r');
    st.korrektur_text = std::string(400, 'k');
    account::save_state(st);
  }
  ~Konto() {
    std::error_code ec;
    fs::remove_all(wurzel_, ec);
  }

 private:
  fs::path wurzel_;
};

void BM_LoadStateCacheHit(benchmark::State& state) {
  Konto konto;
  (void)account::load_state();
  for (auto _ : state) benchmark::DoNotOptimize(account::load_state());
}
BENCHMARK(BM_LoadStateCacheHit);

// The least a read can cost: one status query of the same file.
void BM_PlainQueryOfTheFile(benchmark::State& state) {
  Konto konto;
  const fs::path pfad = account::intern::state_path();
  for (auto _ : state) benchmark::DoNotOptimize(platform::file_identity(pfad));
}
BENCHMARK(BM_PlainQueryOfTheFile);

void BM_LoadStateMiss(benchmark::State& state) {
  Konto konto;
  for (auto _ : state) {
    account::intern::zs_verwerfen();
    benchmark::DoNotOptimize(account::load_state());
  }
}
BENCHMARK(BM_LoadStateMiss);

}  // namespace
