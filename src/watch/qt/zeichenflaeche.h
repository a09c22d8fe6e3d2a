#pragma once

class QPaintDevice;

// A painter started on a device without area paints into nothing, and Qt
// reports every single stroke of it; hand-painted surfaces ask here first.
namespace quorvel::zeichenflaeche {

// True when a painter can sensibly paint on `geraet`: present, not a null
// image or pixmap, and wider and higher than 0. Never raises.
bool malbar(const QPaintDevice* geraet) noexcept;

}  // namespace quorvel::zeichenflaeche
