#include <algorithm>
#include <cmath>

#include "core/json_wert.h"
#include "core/text/utf8_text.h"
#include "models/asr_policy.h"
#include "models/models_catalog.h"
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

namespace {

std::string text_von(const Patch& patch, const char* key) {
  if (!patch.is_object()) return {};
  return json_wert::text_oder_leer(patch.value(key, Patch()));
}

// The rung below each rung, the lowest onto itself; the two sizes off the
// ladder step into it.
std::optional<std::string> stufe(std::string_view name, int schritt) {
  for (std::size_t i = 0; i < _CPU_LEITER.size(); ++i) {
    if (name != _CPU_LEITER[i]) continue;
    const long long ziel = static_cast<long long>(i) + schritt;
    if (ziel < 0) return std::nullopt;
    return _CPU_LEITER[std::min<std::size_t>(static_cast<std::size_t>(ziel), _CPU_LEITER.size() - 1)];
  }
  if (name == "medium") return schritt > 0 ? "small" : "large-v3";
  if (name == "large-v3-turbo" && schritt > 0) return "small";
  return std::nullopt;
}

}  // namespace

ModellWahl modell_wahl(const Patch& patch, const std::string& language) {
  ModellWahl w;
  try {
    w.brimo_moeglich = models_catalog::parakeet_moeglich(language);
  } catch (const std::exception&) {
    w.brimo_moeglich = false;
  }
  std::string empfehlung = text_von(patch, "modell_empfehlung");
  if (empfehlung != EMPFEHLUNG_BRIMO) empfehlung = EMPFEHLUNG_PELKO;
  std::string grund;
  const bool ohne_gpu = patch.is_object() && patch.contains("gpu_weg") && patch["gpu_weg"].is_boolean() &&
                        !patch["gpu_weg"].get<bool>();
  if (ohne_gpu) {
    grund = BRIMO_GRUND_OHNE_GPU;
  } else if (const std::string klasse = text_von(patch, "perf_klasse"); klasse == "D" || klasse == "E") {
    grund = BRIMO_GRUND_LANGSAM;
  }
  if (!grund.empty()) empfehlung = EMPFEHLUNG_BRIMO;
  if (!w.brimo_moeglich) {
    empfehlung = EMPFEHLUNG_PELKO;
    grund.clear();
  }
  std::string sprache(text::strip_utf8(language));
  sprache = text::lower_utf8(sprache.substr(0, sprache.find('-')));
  w.sprache_auto = sprache.empty() || sprache == "auto";
  w.empfehlung = std::move(empfehlung);
  w.brimo_grund = std::move(grund);
  return w;
}

std::string kleiner(const std::string& model_size) {
  std::string name(text::strip_utf8(model_size));
  if (name.empty()) name = _CPU_LEITER.front();
  return stufe(name, +1).value_or(_CPU_LEITER.back());
}

std::optional<std::string> groesser(const std::string& model_size) {
  return stufe(text::strip_utf8(model_size), -1);
}

}  // namespace quorvel::optimizer
