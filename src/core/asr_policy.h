#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <string>

// The recogniser-profile keys as the settings object completes them while it
// is built. The measurement key of the current set-up belongs to the
// recogniser subsystem, which registers how it is computed.
namespace quorvel::asr_policy {

// The stored results of the performance measurement of the current set-up.
inline constexpr std::array<const char*, 7> MEASUREMENTS = {
    "t_fenster_s",   "t_laden_s", "perf_klasse", "bench_status", "measured_rtf",
    "modellstufe_ms_je_100z", "modellstufe_mess_status"};

// Writes the value every reset gives the MEASUREMENTS: the empty text for
// the three status texts, 0.0 for the numbers.
void reset_measurements(nlohmann::ordered_json& target);

// The recogniser keys a snapshot, a pending activation and a return carry.
inline constexpr std::array<const char*, 18> SNAPSHOT_KEYS = {
    "asr_profile", "asr_upgrade_approved", "asr_measurement_key", "asr_runtime_variant",
    "asr_auto_upgrade_deferred", "asr_previous_files_removed", "asr_cleanup_pending", "model",
    "model_size", "beam_size", "compute_type", "t_fenster_s", "t_laden_s", "perf_klasse",
    "bench_status", "measured_rtf", "modellstufe_ms_je_100z", "modellstufe_mess_status"};

// Completes the recogniser keys in `merged` (the defaults with `raw`, the
// stored data, over them): stored data without a profile keep the old models,
// an unfinished recogniser switch is undone, and measurements of another
// set-up are reset. Errors reach the caller.
void initialize(const nlohmann::ordered_json& raw, nlohmann::ordered_json& merged);

// How the measurement key of the current set-up is computed. Until the
// recogniser subsystem registers it, measurements are never reset here.
using MeasurementKey = std::function<std::string(const nlohmann::ordered_json& settings)>;
void set_measurement_key(MeasurementKey key);

}  // namespace quorvel::asr_policy
