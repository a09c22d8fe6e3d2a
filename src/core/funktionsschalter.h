#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.h"

// Main switches of functions that are built but not delivered yet: a switch
// takes a function out of the program without removing its code, and a later
// update only flips the value. No settings file; two environment variables
// let a developer look at other states.
namespace quorvel::funktionsschalter {

// "Diktat verbessern · Groq" at the last dictation; off also in the live
// development run.
inline constexpr bool GROQ_VERBESSERUNG = false;

// The points of the restructuring of side bar, tools and settings, each with
// its own switch. Off means exactly the state before the restructuring.
inline constexpr std::array<std::string_view, 12> STRUKTUR_PUNKTE{
    "werkzeugseite",   "leistengruppen",  "discord_in_werkzeugen", "suche_alles",
    "reiter_daten",    "konto_zeile",     "name_woerterbuch",      "symbole_klar",
    "start_eintrag",   "verbrauch_unten", "reihe_kurz",            "raster_ohne_werkzeuge"};

// Presets, one state per point of STRUKTUR_PUNKTE: delivered programs and the
// live development run.
inline constexpr std::array<bool, 12> STRUKTUR_KUNDE{true, true, true, true, true, true,
                                                     true, true, true, true, true, true};
inline constexpr std::array<bool, 12> STRUKTUR_ENTWICKLER{true, true, true, true, true, true,
                                                          true, true, true, true, true, true};

// Each point exactly once, in the order of STRUKTUR_PUNKTE.
using Struktur = std::vector<std::pair<std::string, bool>>;

bool groq_verbesserung_an();

// QUORVEL_LIVE is exactly "1" and this is not the packaged build.
bool entwicklerbetrieb(bool gepackt = paths::is_frozen());

// The preset of `entwickler` (default: entwicklerbetrieb()) with the
// overrides of `ueberschreibung` ("name=1,name=0"; default: QUORVEL_STRUKTUR,
// ignored in the packaged build) applied over it. Reads the environment at
// each call.
Struktur struktur_schalter(std::optional<bool> entwickler = std::nullopt,
                           std::optional<std::string_view> ueberschreibung = std::nullopt,
                           bool gepackt = paths::is_frozen());

// Whether the point is on now; a name that is no point is off.
bool struktur_an(std::string_view name);

}  // namespace quorvel::funktionsschalter
