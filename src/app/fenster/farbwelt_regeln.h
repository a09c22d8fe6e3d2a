#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The look page's colour rules without Qt: colour texts normalised, world
// colours told from free ones, the user's own colour remembered and found
// again, and theme mode and accent in effect with the preview first.
namespace quorvel::fenster::farbwelt {

using Json = nlohmann::ordered_json;

// "#" and the six hex digits in capitals for "#?RRGGBB" (blanks around
// allowed); "" for anything else, empty and false values included.
std::string hex_sauber(const Json& wert);

// The colour is the accent of one of the colour worlds.
bool ist_weltfarbe(const Json& akzent);

// The own colour: the remembered one, else a stored free accent; "" for none.
std::string eigene_farbe(const Json& accent_eigen, const Json& accent);

// The stored accent is a free colour.
bool eigene_farbe_aktiv(const Json& accent);

// The value to remember for an accent that is about to be replaced or was
// just stored: none for a world colour, no colour, or one remembered already.
std::optional<std::string> zu_merken(const Json& akzent, const Json& accent_eigen);

// The theme mode in effect: the preview unchanged when there is one, else
// the stored mode ("dark" for an empty or false value).
std::string theme_modus(const std::optional<std::string>& vorschau, const Json& gespeichert);

// The accent in effect: a non-blank preview, else the stored accent as it
// stands (trimmed), else the design's default accent.
std::string akzent(const std::optional<std::string>& vorschau, const Json& gespeichert);

}  // namespace quorvel::fenster::farbwelt
