#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The colour presets with which a user recolours a skin, and the contrast
// clipping that keeps a freely chosen colour visible on the pill's dark body.
namespace quorvel::ui::pill::skins {

// (c1, c2, core) as "#rrggbb".
using Tripel = std::array<std::string, 3>;

// Key and colours, in offering order; "orig" and "accent" have none stored.
const std::vector<std::pair<std::string, std::optional<Tripel>>>& COLOR_PRESETS();

// The colours of `preset` (a key above or six hexadecimal digits without
// "#"), or none: the skin keeps its own. Only the accent and a free colour
// are clipped; the curated worlds come back exactly as stored.
std::optional<Tripel> resolve_preset(std::string_view preset, std::string_view accent_hex = {});

// Base, deep variant and light core from one accent colour, all three
// clipped to 3:1 against the pill body.
Tripel accent_colors(std::string_view accent_hex);

// The colour moved just far enough to reach 3:1 against the pill body; text
// that is no colour becomes the default accent.
std::string _lesbar(std::string_view hex_color);

// Darkened (factor below 1) or lightened toward white (above 1). Empty text
// and text of the wrong length count as the default accent; six characters
// that are not all hexadecimal digits raise std::invalid_argument.
std::string _shade(std::string_view hex_color, double factor);

}  // namespace quorvel::ui::pill::skins
