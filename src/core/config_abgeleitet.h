#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>

#include "core/einstellungen.h"

// Rules several features must answer alike (idle limits, the device-bound
// recogniser settings) and the clean-up of a retired feature's files.
namespace quorvel::config {

inline constexpr int WARMHALTEN_VRAM_MB = 6144;
inline constexpr std::array<const char*, 2> WARMHALTEN_VARIANTEN = {"cuda", "vulkan"};

// The recogniser settings that belong to this device, not to the roaming
// profile; they live in the device file, never in config.json.
inline constexpr std::array<const char*, 10> ASR_DEVICE_KEYS = {
    "asr_profile",         "asr_upgrade_approved",   "asr_measurement_key",
    "asr_runtime_variant", "asr_previous",           "asr_activation_pending",
    "asr_previous_files_removed", "asr_cleanup_pending", "asr_auto_upgrade_deferred",
    "asr_rueckkehr"};

bool ist_geraeteschluessel(const std::string& key);

// Minutes without dictation after which the speech model is unloaded; 0 means
// never (also while it is kept warm). The one answer to that question; a
// value that cannot be read gives the built-in 10. Never raises. A JSON value
// that is no object has nothing to ask and gives 10.
int wirksame_leerlauf_minuten(const Quelle& cfg);
int wirksame_leerlauf_minuten(const nlohmann::ordered_json& cfg);

// The same for the post-processing model tier, which keeping the speech model
// warm does not cover.
int leerlauf_minuten_modellstufe(const Quelle& cfg);
int leerlauf_minuten_modellstufe(const nlohmann::ordered_json& cfg);

// The device file in the local (not roaming) app data folder; the folder
// exists when the call returns. Lets paths::KeinOrdner pass.
std::filesystem::path asr_device_path();

// The settings as they stand on disk, without defaults: config.json with the
// device file's recogniser keys over it. Reports every failure (a missing
// file as std::filesystem::filesystem_error, bad JSON as json_text::ParseError),
// since its purpose is to show what really reached the disk.
nlohmann::ordered_json saved_asr_config();

// Removes the leftover files of the abolished honour wall from the app data
// folder; returns how many were removed. Never raises.
int ehrenwand_altlast_wegraeumen();

}  // namespace quorvel::config
