#pragma once

#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config.h"

// The checks at every start before the engine is built: the settings travel
// with the user's profile, so measured tuning values are trusted only on the
// PC they were measured on, a thread count an old rule wrote is turned back
// into "automatic", and the first-run set-up is due again for its reasons.
namespace quorvel::start {

// The tuning keys that fall back to their defaults on another PC, in order.
inline constexpr std::array<const char*, 15> _HW_TUNED_KEYS{
    "backend",     "cpu_threads",   "live_preview",   "model_size", "compute_type",
    "tier",        "engine_variant", "measured_rtf",  "accuracy_reduced", "beam_size",
    "t_fenster_s", "t_laden_s",     "perf_klasse",    "bench_status", "gpu_fallback_grund"};

struct Rechnerpruefung {
  std::function<std::string()> hw_key;
  // The model `model_size` names is on this disk, so the value survives.
  std::function<bool(const config::Quelle& cfg)> modelldatei_da;
  std::function<bool(const config::Quelle& cfg)> parakeet_paket_da;
};
// The machine's own answers.
Rechnerpruefung rechnerpruefung_vorgabe();

// True when the stored fingerprint names another PC: the tuning keys are
// reset and the new fingerprint saved. A missing fingerprint is only
// recorded. Never raises.
bool _check_hw_change(config::Config& cfg, const Rechnerpruefung& wege = rechnerpruefung_vorgabe()) noexcept;

// Once per profile: a count the old rule wrote becomes automatic again.
void _kerne_neu_berechnen(config::Config& cfg, const std::function<int()>& jetzt,
                          const std::function<int()>& bis_1061) noexcept;
void _kerne_neu_berechnen(config::Config& cfg) noexcept;

// Why the first-run set-up must run again ("" for a normal start); records
// the start state and saves. Never raises.
std::string _pruefe_erststart(config::Config& cfg, bool hw_gewechselt,
                              const std::function<nlohmann::ordered_json()>& geraete);
std::string _pruefe_erststart(config::Config& cfg, bool hw_gewechselt);

}  // namespace quorvel::start
