#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/geometrie.h"

// The window-free part of the glow pictures: which pixels can glow at all,
// the hole inside them, how the overlay is cut into pieces around an empty
// middle, and the premultiplied colour of each glowing pixel.
namespace quorvel::zielrahmen {

// The rounded rectangle inside the inner glow where a picture has no pixels.
struct Loch {
  int x0, y0, x1, y1, radius;
  bool operator==(const Loch&) const = default;
};

// The pixels that can glow: their distance (negated when the glow shines
// inwards) and their offset in the picture's buffer, in ascending order; only
// these are ever computed or written.
struct Ring {
  std::vector<float> d;
  std::vector<std::uint32_t> idx;
};

// Each distinct distance once, ascending, and for every ring pixel the
// position of its distance: the glow is evaluated per distance, not per pixel.
struct Abstandspunkte {
  std::vector<float> abstaende;
  std::vector<std::uint32_t> zuordnung;
};

// Blue, green, red, alpha; the colours premultiplied by alpha.
using Bgra = std::array<std::uint8_t, 4>;

// One full piece, or the four corners and four edges (top, bottom, left,
// right) around a middle that no glow reaches.
std::vector<Rechteck> glow_randflaechen(int w, int h, const Rechteck& kante, int radius);

// The ring among `abstand` (rows of `w` distances, as glow_abstand gives
// them): strictly between -GLOW_INNEN * 2.5 and GLOW_AUSSEN, with offsets in
// a buffer of `pw` pixels a row.
Ring ring_fuer(std::span<const float> abstand, int w, bool innen, int pw);
// The hole: the edge inset by the inner reach, or past the outer one when the
// glow shines inwards.
Loch loch_fuer(const Rechteck& kante, int radius, bool innen);
Abstandspunkte abstandspunkte(std::span<const float> d);
// The pixel of each glow value in `farbe`.
std::vector<Bgra> ring_farben(const GlowWerte& werte, const Rgb& farbe);

// The pieces of the glow window set: 0 to 3 corners, 4 to 7 the straight
// edges top, bottom, left, right.
enum Seite { OBEN = 4, UNTEN = 5, LINKS = 6, RECHTS = 7 };

// Along a straight edge the glow changes only across it: one distance per
// pixel row (top, bottom) or column (left, right) of the strip, positive away
// from the target (into it when the glow shines inwards).
std::vector<float> gerade_profil(Seite seite, int n, const Rechteck& kante, bool innen);
// The strip's row of pixels for that profile; fully transparent beyond the
// glow's reach, whatever the glow values say there.
std::vector<Bgra> gerade_zeile(std::span<const float> profil, const GlowWerte& werte, const Rgb& farbe);

namespace intern {

// The breathing level as one of the steps 0..ATEM_STUFEN, halves to even.
int stufe(double atem);
// The smallest multiple of DIB_RASTER holding `n` pixels, at least one.
int dib_raster(double n);

}  // namespace intern
}  // namespace quorvel::zielrahmen
