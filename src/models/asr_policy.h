#pragma once

#include <optional>
#include <string>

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

}  // namespace quorvel::asr_policy
