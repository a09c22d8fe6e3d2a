#pragma once

#include <string>

#include "core/config.h"

// The record of failed installs that the start after an update attempt
// keeps in the settings: one target version and how often it failed.
namespace quorvel::update_bericht {

inline constexpr const char* FEHLVERSUCHE = "update_fehlversuche";

// How often installing exactly `ziel` has failed so far; 0 when the record
// names another version or cannot be read.
int fehlversuche(const config::Config& cfg, const std::string& ziel) noexcept;

}  // namespace quorvel::update_bericht
