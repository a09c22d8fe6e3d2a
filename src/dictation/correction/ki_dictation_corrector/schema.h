#pragma once

#include <nlohmann/json.hpp>

// The JSON Schemas a provider's reply must follow, keys in their sent order.
namespace quorvel::ki_dictation_corrector {

extern const nlohmann::ordered_json SCHEMA;
// SCHEMA whose edits also carry their zero-based "occurrence"; a copy of its
// own, so neither changes with the other.
extern const nlohmann::ordered_json MANUAL_SCHEMA;

}  // namespace quorvel::ki_dictation_corrector
