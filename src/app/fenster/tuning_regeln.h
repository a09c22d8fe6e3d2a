#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

// A tuning result on its way into the settings: it never switches a user
// away from Parakeet, and its tier marker reads as a three-step rating.
// Qt-free.
namespace quorvel::fenster::tuning {

using Json = nlohmann::ordered_json;

// A copy of `patch` (none counts as empty). While "parakeet" is the
// configured engine, the copy lacks `backend`, and the measured Whisper
// engine (unless empty or "parakeet") comes back as the fallback to keep.
std::pair<Json, std::optional<std::string>> ohne_engine_wechsel(const Json& patch, const Json& konfiguriert);

// "T1".."T3" good, "T4" and "T5" medium, "T6" bad (any case); else "".
std::string tier_rating(const Json& tier);

}  // namespace quorvel::fenster::tuning
