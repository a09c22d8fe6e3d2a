#pragma once

#include "files/konverter/bild/raster.h"

#include <optional>

// Reducing a picture to a palette: median cut (for RGB), a fast octree-like
// bucket quantiser (for RGBA), Floyd-Steinberg dithering or none, and
// counting distinct colours up to a limit. A picture with no more colours
// than asked keeps every pixel exactly.
namespace quorvel::konverter::bild {

enum class Quantisierer { MEDIAN_CUT, OKTALBAUM };

// A palette picture (mode P) of at most `farben` entries from an RGB or RGBA
// picture; other modes are converted first.
Raster quantisiert(const Raster& im, int farben, Quantisierer art, bool dithern);

// The number of distinct colours, or nullopt above `grenze`.
std::optional<int> farben_zaehlen(const Raster& im, int grenze);

}  // namespace quorvel::konverter::bild
