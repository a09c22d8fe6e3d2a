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
#include "models/modell_bestand.h"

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

// A verified full-size model (a sparse file) in a temporary own folder for
// the life of one benchmark; the catalogue is read from the sources before
// the run counts as installed.
class VerifiziertesModell {
 public:
  VerifiziertesModell() {
    std::string vorlage = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    ordner_ = ::mkdtemp(vorlage.data());
    ::setenv("LOCALAPPDATA", ordner_.c_str(), 1);
    ::setenv("PROGRAMDATA", (ordner_ / "gemeinsam").c_str(), 1);
    const auto& entry = quorvel::models_catalog::get("de");
    quorvel::paths::set_frozen_for_tests(true);
    fs::path modell = quorvel::model_manager::_eigener_ggml_pfad("de");
    fs::create_directories(modell.parent_path());
    std::ofstream(modell, std::ios::binary).put('x');
    fs::resize_file(modell, static_cast<std::uintmax_t>(entry.ggml_size));
    quorvel::asr_integrity::record_verified(modell, entry.ggml_size, entry.ggml_sha256,
                                            quorvel::model_manager::_receipt_root());
  }
  ~VerifiziertesModell() {
    quorvel::paths::set_frozen_for_tests(std::nullopt);
    fs::remove_all(ordner_);
  }

 private:
  fs::path ordner_;
};

// Runs `frage` per iteration and counts the bytes each call read: receipts
// and status queries only, never the model's content.
template <class F>
void ohne_inhalt(benchmark::State& state, F&& frage) {
  VerifiziertesModell modell;
  long long vorher = gelesen();
  for (auto _ : state) benchmark::DoNotOptimize(frage());
  state.counters["bytes_read_per_call"] =
      benchmark::Counter(static_cast<double>(gelesen() - vorher) / static_cast<double>(state.iterations()));
  if (!quorvel::model_manager::is_ggml_available("de")) state.SkipWithError("model not ready");
}

static void BM_IsGgmlAvailableVerified3GB(benchmark::State& state) {
  ohne_inhalt(state, [] { return quorvel::model_manager::is_ggml_available("de"); });
}
BENCHMARK(BM_IsGgmlAvailableVerified3GB);

static void BM_DownloadPlanVerified3GB(benchmark::State& state) {
  ohne_inhalt(state, [] { return quorvel::model_manager::download_plan("de", "cuda").remaining; });
}
BENCHMARK(BM_DownloadPlanVerified3GB);

static void BM_UebersichtVerified3GB(benchmark::State& state) {
  ohne_inhalt(state, [] { return quorvel::modell_bestand::uebersicht().size(); });
}
BENCHMARK(BM_UebersichtVerified3GB);

// Hashing a 1 GB file once in 4 MiB blocks, against the system's sha256sum
// on the same (sparse) file in the same run. The receipt is removed before
// every round so each one hashes.
class GigabyteDatei {
 public:
  GigabyteDatei() {
    std::string vorlage = (fs::temp_directory_path() / "quorvel-verify-XXXXXX").string();
    ordner_ = ::mkdtemp(vorlage.data());
    datei_ = ordner_ / "modell.bin";
    std::ofstream(datei_, std::ios::binary).close();
    fs::resize_file(datei_, GROESSE);
    sha256_ = "49bc20df15e412a64472421e13fe86ff1c5165e18b2afccf160d4dc19fe68a14";  // 1 GiB of zero bytes
  }
  ~GigabyteDatei() {
    std::error_code ec;
    fs::remove_all(ordner_, ec);
  }
  static constexpr std::int64_t GROESSE = 1LL << 30;
  fs::path ordner_, datei_;
  std::string sha256_;
};

static void BM_Verify1GB(benchmark::State& state) {
  GigabyteDatei d;
  const fs::path belege = d.ordner_ / ".verified";
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(belege, ec);
    if (!quorvel::asr_integrity::verify(d.datei_, GigabyteDatei::GROESSE, d.sha256_, belege)) {
      state.SkipWithError("not verified");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * GigabyteDatei::GROESSE);
}
BENCHMARK(BM_Verify1GB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_Sha256sum1GB(benchmark::State& state) {
  GigabyteDatei d;
  const std::string befehl = "sha256sum '" + d.datei_.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(befehl.c_str()) != 0) {
      state.SkipWithError("sha256sum failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * GigabyteDatei::GROESSE);
}
BENCHMARK(BM_Sha256sum1GB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
