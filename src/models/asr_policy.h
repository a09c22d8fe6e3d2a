#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/asr_policy.h"
#include "core/einstellungen.h"
#include "models/models_catalog.h"

// The device-local model choice of the speech recognisers, read from the
// settings alone: the recogniser profile, whether the user left the
// catalogue, which file each engine loads and whether the build-pinned
// whisper.cpp runtime applies. Nothing here writes settings, downloads or
// starts anything; the catalogue and the model manager answer the rest.
//
// The in-process CPU engine runs on libwhisper here, so where the catalogue
// would hand it a CTranslate2 folder it gets the GGML file of the same model.
namespace quorvel::asr_policy {

inline constexpr const char* FULL = "full_v3";
inline constexpr const char* LEGACY = "legacy";
// The `backend` value of the in-process CPU engine.
inline constexpr const char* CPU_BACKEND = "faster-whisper";

// The accepted model update, as `asr_upgrade_approved` records it.
inline constexpr const char* UPGRADE_ID = "whisper-large-v3-v1";
// The one-time return to the previous recogniser, as `asr_rueckkehr` records it.
inline constexpr const char* RUECKKEHR_ID = "pelko-turbo-zurueck-2026-10";
// This release does not bring the new Pelko by itself. Tests switch it to
// reach the paths a later release opens.
bool NEUES_PELKO_AUSGELIEFERT();
void _set_neues_pelko_for_tests(bool ausgeliefert);

// Settings keys to values; the caller applies it.
using Patch = nlohmann::ordered_json;

// "full_v3" or "legacy": the stored `asr_profile` when it is exactly one of
// them, else "legacy" for a standing old default `model`, else "full_v3".
std::string profile(const config::Quelle& cfg);

// The catalogue entry of the configured language; `target` asks for it
// under "full_v3" whatever profile is in force.
const models_catalog::Eintrag& entry(const config::Quelle& cfg, bool target = false);

// The CPU model is one the user set by hand (none of the old defaults).
bool expert_ct2(const config::Quelle& cfg);

// No expert CPU model, no expert GGML file and a catalogue size.
bool catalog_choice(const config::Quelle& cfg);

// What the CPU engine loads: the expert `model` as stored, a small size's
// name, or the GGML file of the catalogue's model.
std::string cpu_model(const config::Quelle& cfg);

// The file the whisper.cpp server loads: the trimmed expert
// `whispercpp_model`, else the catalogue's GGML file of the language.
std::string gpu_model(const config::Quelle& cfg);

// "cuda", "vulkan" or "cpu" from `engine_variant` (or `asr_runtime_variant`
// when that is empty); none for anything else.
std::optional<std::string> runtime_variant(const config::Quelle& cfg);

// The full large-v3 offering runs on the whisper.cpp server: its server must
// come from the build-pinned runtime.
bool pinned_runtime(const config::Quelle& cfg);

// Short name of the selected model for logs, reports and measurements.
std::string model_name(const config::Quelle& cfg);

// The full large-v3 offering may be offered: a catalogue choice, not the
// Parakeet backend, and not English (which Qwen3-ASR serves).
bool upgrade_allowed(const config::Quelle& cfg);
// A release may bring the update without being asked.
bool auto_upgrade_allowed(const config::Quelle& cfg);

// The settings that return a full-profile user once to the turbo models:
// the stored legacy `asr_previous`, else a fresh legacy set; none when no
// return is due. The caller marks the return done in `asr_rueckkehr`.
std::optional<Patch> rueckkehr_patch(const config::Quelle& cfg);
// The switch to the full profile, with its measurements reset.
Patch activation_patch(const config::Quelle& cfg);
// Every key of SNAPSHOT_KEYS with its value (null when missing).
Patch snapshot(const config::Quelle& cfg);

// 64 lower-case hex digits naming everything that decides the speed of the
// configured recogniser, so measurements of another set-up are not reused.
std::string measurement_key(const config::Quelle& cfg);
// The measurement file of that key in the product's local data folder.
std::filesystem::path perf_path(const config::Quelle& cfg);

// What the runtime identity needs from outside this module. The pinned
// runtime record (`runtime_id`, `sha256`) of a variant throws when it cannot
// be read; the versions of the in-process engine's libraries are empty when
// the library is not part of the process.
struct Laufzeitquellen {
  std::function<nlohmann::ordered_json(const std::string& variant)> pinned_runtime_info;
  std::function<std::string()> whisper_version;
  std::function<std::string()> ggml_version;
};
void set_laufzeitquellen(Laufzeitquellen quellen);

nlohmann::ordered_json _measurement_runtime(const config::Quelle& cfg);
// Label and version (or "missing") of each component of the CPU engine;
// looked up once per process.
const nlohmann::ordered_json& _cpu_runtime_versions();
void _cpu_runtime_versions_vergessen();

}  // namespace quorvel::asr_policy
