#pragma once

#include <nlohmann/json_fwd.hpp>

#include <span>
#include <string>

// Appearance rules the settings object applies while it is built.
namespace quorvel::aussehen {

// True when `roh` (the stored settings before the defaults) is no object, or
// holds nothing but keys of `geraete_schluessel`: nothing the user chose yet.
bool ist_neuinstallation(const nlohmann::ordered_json& roh,
                         std::span<const char* const> geraete_schluessel = {});

// The motion level "voll", "ruhig" or "aus" the stored data imply, with the
// older switch `reduced_motion` taken into account.
std::string bewegung_aus_datei(const nlohmann::ordered_json& roh, bool neu);

// The interface has only the dark theme.
std::string normalisiere_theme(const nlohmann::ordered_json& theme);

}  // namespace quorvel::aussehen
