#include <algorithm>
#include <cmath>

#include "core/json_wert.h"
#include "models/asr_policy.h"
#include "models/optimizer.h"
#include "models/perf_tracker.h"

namespace quorvel::optimizer {
namespace {

constexpr double GPU_VRAM_MIN_GB = 6.0;
constexpr double SCHWACH_RAM_GB = 4.0;
constexpr int SCHWACH_KERNE = 2;
constexpr int SCHWACH_THREADS = 2;

}  // namespace

Patch _patch(const std::string& tier, const std::string& backend, const std::string& model_size, int threads,
             bool live_preview, bool accuracy_reduced, int beam_size) {
  return Patch{{"tier", tier},
               {"backend", backend},
               {"model_size", model_size},
               {"compute_type", "int8"},
               {"cpu_threads", threads},
               {"live_preview", live_preview},
               {"beam_size", beam_size},
               {"accuracy_reduced", accuracy_reduced}};
}

Patch recommend(const MachineProfile& p) {
  const int threads = thread_count(&p);
  const bool gpu_weg = p.gpu_engine == "cuda" || p.gpu_engine == "vulkan";
  const bool gpu_da = gpu_weg || p.gpu_vendor == "nvidia" || p.gpu_vendor == "amd" || p.gpu_vendor == "intel";
  const bool vram_bekannt = std::isfinite(p.vram_gb) && p.vram_gb > 0.0;
  const bool sicher = p.gpu_sicher && (!gpu_da || vram_bekannt);
  const std::string cpu = asr_policy::CPU_BACKEND;

  if (gpu_weg && sicher && p.vram_gb >= GPU_VRAM_MIN_GB) {
    Patch patch = _patch(p.gpu_engine == "cuda" ? "T1" : "T3", "whispercpp", "large-v3", threads, true);
    patch["gpu_sicher"] = true;
    patch["modell_empfehlung"] = "pelko";
    patch["gpu_weg"] = true;
    return patch;
  }
  if (gpu_weg) {
    Patch patch = _patch("T4", cpu, "large-v3", threads, true);
    patch["gpu_sicher"] = sicher;
    patch["gpu_empfehlung_unsicher"] = !sicher;
    patch["modell_empfehlung"] = "pelko";
    patch["gpu_weg"] = true;
    return patch;
  }
  const bool schwach = p.ram_gb < SCHWACH_RAM_GB || p.phys_cores < SCHWACH_KERNE;
  Patch patch = schwach ? _patch("T6", cpu, "large-v3", std::min(threads, SCHWACH_THREADS), false)
                        : _patch("T4", cpu, "large-v3", threads, true);
  patch["modell_empfehlung"] = schwach ? "brimo" : "pelko";
  patch["gpu_sicher"] = sicher;
  patch["gpu_empfehlung_unsicher"] = !sicher;
  patch["gpu_weg"] = false;
  return patch;
}

Patch refine(const Patch& patch, const BenchResult& bench) {
  Patch neu = patch;
  neu["bench_status"] = bench.status;
  if (!bench.ok()) {
    neu.erase("t_fenster_s");
    neu.erase("perf_klasse");
    return neu;
  }
  const double t = bench.t_fenster;
  const std::string klasse = klassifiziere(t);
  neu["t_fenster_s"] = telemetry::runde(t, 3);
  neu["perf_klasse"] = klasse;
  if (bench.t_laden != 0.0) neu["t_laden_s"] = telemetry::runde(bench.t_laden, 2);
  const std::optional<bool> preview = klasse_preview(klasse);
  neu["live_preview"] = preview ? *preview : t <= PREVIEW_MAX_S;
  const long long beam = json_wert::als_ganzzahl(patch.value("beam_size", Patch())).value_or(0);
  neu["beam_size"] = beam == 0 ? 5 : beam;
  if (klasse == "D" || klasse == "E") neu["angebot_kleiner"] = true;
  return neu;
}

}  // namespace quorvel::optimizer
