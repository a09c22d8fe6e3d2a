#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "core/einstellungen.h"

// Must the first-run set-up run again? An update from within the program
// (recognised by the note the old version leaves), a new installation, a
// hardware change and a missing chosen microphone are told apart. All state
// lives in the settings; nothing here saves except where noted.
namespace quorvel::erststart {

inline constexpr const char* K_LETZTE_VERSION = "letzte_version";
inline constexpr const char* K_UPDATE_NOTIZ = "update_von_app";
inline constexpr const char* K_MIKRO_STAND = "mikro_stand";
inline constexpr const char* K_SETUP_GRUND = "setup_grund";
inline constexpr const char* K_UPDATE_FERTIG = "update_fertig_auf";

inline constexpr const char* NORMAL = "";
inline constexpr const char* NEUINSTALLATION = "neuinstallation";
inline constexpr const char* HARDWARE = "hardware";
inline constexpr const char* MIKROFON = "mikrofon";

// The audio layer's answer for a chosen microphone that is found neither
// under its number nor under its remembered identity.
inline constexpr const char* STAND_WEG = "weg";

// The audio capture's resolution of the chosen microphone against the list of
// input devices; answers the resolved state ("standard", "genau",
// "gewandert", "gelernt", "mehrdeutig", "weg", "leer"). Reads only.
using MikroAufloesung =
    std::function<std::string(const config::Quelle& cfg, const nlohmann::ordered_json& geraete)>;

// Registered by the start once the audio layer exists; until then no
// microphone counts as missing.
void set_mikro_aufloesung(MikroAufloesung aufloesung);

// The distinct non-empty device names, sorted by code point, joined by "|".
// `geraete` is an array of records with `name`, or of plain values.
std::string mikro_stand(const nlohmann::ordered_json& geraete);

// Whether the explicitly chosen microphone is missing. An empty list proves
// nothing (the audio service may not be up yet) and gives false, as does any
// error.
bool gewaehltes_fehlt(const config::Quelle& cfg, const nlohmann::ordered_json& geraete);

// Whether the update note names exactly this version.
bool notiz_passt(std::string_view notiz, std::string_view version);

// What happened since the last start: one of the four reasons. Writes the new
// state (never the reason) and never saves; errors of the settings reach the
// caller.
std::string pruefe(config::Einstellungen& cfg, std::string_view version, bool hw_gewechselt,
                   const nlohmann::ordered_json& geraete);

// The version this start has just been updated to, or the empty text; read
// once: the value is cleared and saved at once.
std::string hole_update_fertig(config::Einstellungen& cfg);

// Called by the old version before it applies an update: records the target
// and saves at once. Failures are ignored.
void notiere_update(config::Einstellungen& cfg, std::string_view zielversion);

}  // namespace quorvel::erststart
