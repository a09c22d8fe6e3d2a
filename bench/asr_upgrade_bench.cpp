#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/config.h"
#include "models/asr_upgrade/asr_upgrade.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using quorvel::asr_upgrade::Json;

// The reporting path of a download at 10,000 reports per second of a
// virtual clock: every report updates the counters, one in 2,000 passes the
// 0.2 s throttle and builds and hands out a status record. The model plan
// is a constant, so the figure is the service's own cost.
void BM_Fortschritt(benchmark::State& state) {
  std::string vorlage = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  const fs::path ordner = ::mkdtemp(vorlage.data());
  ::setenv("APPDATA", ordner.c_str(), 1);
  auto uhr = std::make_shared<quorvel::platform::VirtualClock>();
  quorvel::config::Config cfg(Json{{"asr_profile", "legacy"}, {"backend", "whispercpp"}, {"engine_variant", "cuda"}});
  quorvel::asr_upgrade::Hooks hooks;
  hooks.uhr = uhr;
  hooks.model_plan = [](quorvel::model_manager::Lang, std::string_view, std::string_view) {
    return quorvel::model_manager::Plan{.files = {}, .total = 1, .remaining = 1, .disk = 1};
  };
  hooks.runtime_plan = [](const std::string&) { return Json{{"remaining", 0}, {"disk", 0}}; };
  quorvel::asr_upgrade::UpgradeService svc(cfg, hooks);
  std::int64_t records = 0;
  svc.set_changed([&](const quorvel::asr_upgrade::Status& s) { records += s.done; });
  std::int64_t done = 0;
  for (auto _ : state) {
    svc._progress(++done, 1'000'000'000'000);
    uhr->advance(std::chrono::microseconds(100));
  }
  benchmark::DoNotOptimize(records);
  fs::remove_all(ordner);
}
BENCHMARK(BM_Fortschritt);

// The same reports into a bare callback, as a download without the service
// would make them.
void BM_NackterRueckruf(benchmark::State& state) {
  auto uhr = std::make_shared<quorvel::platform::VirtualClock>();
  std::int64_t summe = 0;
  const std::function<void(std::int64_t, std::int64_t)> rueckruf = [&](std::int64_t d, std::int64_t t) {
    summe += d + t;
  };
  std::int64_t done = 0;
  for (auto _ : state) {
    rueckruf(++done, 1'000'000'000'000);
    uhr->advance(std::chrono::microseconds(100));
  }
  benchmark::DoNotOptimize(summe);
}
BENCHMARK(BM_NackterRueckruf);

}  // namespace
