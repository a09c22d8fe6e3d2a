#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Maps the program's own windows from desktop points into rectangles of a
// grabbed image, so the preview covers them instead of showing itself
// without end.
namespace quorvel::bildschirm_vorschau {

// (l, t, r, u), right and bottom exclusive.
using Rechteck = std::array<long long, 4>;

struct Schirm {
  long long x = 0;
  long long y = 0;
  long long breite = 0;
  long long hoehe = 0;
};

struct Ziel {
  long long breite = 0;
  long long hoehe = 0;
};

// Each window grown by `rand`, clipped to the screen and scaled outward
// (floor for the top-left, ceiling for the bottom-right edge), so the cover
// never falls short of the window; windows off the screen are left out.
std::vector<Rechteck> abdeck_rechtecke(const std::vector<Rechteck>& fenster, const Schirm& schirm,
                                       const Ziel& ziel, long long rand = 1);

// Paints `abdeck` (rectangles in points of `ziel`) over a 32-bit BGRA
// picture of breite × hoehe in `farbe` (COLORREF 0x00BBGGRR), scaled to the
// picture; each cover is at least 1 × 1 and clipped to the picture. A
// picture without area, or a buffer smaller than its size, is left alone.
void abdecken(std::span<std::uint8_t> bild, int breite, int hoehe, const std::vector<Rechteck>& abdeck,
              const Ziel& ziel, std::uint32_t farbe);

}  // namespace quorvel::bildschirm_vorschau
