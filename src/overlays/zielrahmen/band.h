#pragma once

#include <string_view>

#include "overlays/zielrahmen/bindungen.h"

// The flash's band: four rounded rings, dark seam, accent, dark seam,
// light seam, painted with GDI into any device context of the overlay's
// size, a window's or a memory DC.
namespace quorvel::zielrahmen {

void zeichnen(Handle hdc, int w, int h, int radius, std::string_view akzent);

namespace intern {

// A rounded frame `dicke` pixels wide at inset `einzug`; the caller deletes it.
Handle ring_region(const Zeichnen& gdi, int w, int h, int einzug, int dicke, int radius);

}  // namespace intern
}  // namespace quorvel::zielrahmen
