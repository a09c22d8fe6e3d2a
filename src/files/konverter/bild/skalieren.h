#pragma once

#include "files/konverter/bild/raster.h"

// Resampling to a new size on libswscale, channel by channel so that no
// colour conversion creeps in (CMYK and alpha scale like any channel).
namespace quorvel::konverter::bild {

enum class Filter { BOX, LANCZOS, BICUBIC };

// A copy of `im` at exactly `b` x `h` pixels (each at least 1). A palette
// picture is resampled as RGB or RGBA, bilevel as grey.
Raster skaliert_auf(const Raster& im, int b, int h, Filter filter);

}  // namespace quorvel::konverter::bild
