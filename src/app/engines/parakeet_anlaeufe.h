#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "core/einstellungen.h"

// How often a failed set-up of the Parakeet engine is tried again by itself
// at the next start, and the start's own part of that: only a failure the
// line caused comes back on its own, and only with the user's consent and a
// language the model knows, so no start turns into an unasked download.
namespace quorvel::app_engines {

// Attempts per failure reason, the first failure included: "netz" allows
// four automatic resumptions, "unvollstaendig" none.
inline constexpr std::array<std::pair<std::string_view, int>, 2> _PARAKEET_ANLAEUFE{{
    {"netz", 5},
    {"unvollstaendig", 1},
}};

// The budget of `grund`; 0 for a reason outside the table.
int parakeet_budget(std::string_view grund) noexcept;

// The stored attempt count; 0 when it is missing, empty or no number.
int parakeet_anlaeufe(const config::Quelle& cfg);

// Before the first engine is built: a fallback that a retry may still undo
// switches the Parakeet engine back on.
void _parakeet_wiederaufnahme(config::Config& cfg);

// The model file that `model_size` names lies on this disk, so the value
// may follow the settings to another PC. Never raises.
bool _modelldatei_da(const config::Quelle& cfg) noexcept;

}  // namespace quorvel::app_engines
