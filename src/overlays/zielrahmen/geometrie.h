#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "overlays/zielrahmen/konstanten.h"

// The frame's arithmetic without a single window call: the flash band's
// layers, when it folds into the window, the overlay rectangles, and the
// glow's signed distances and opacities.
namespace quorvel::zielrahmen {

// (x, y, w, h) in physical screen pixels.
struct Rechteck {
  int x, y, w, h;
  bool operator==(const Rechteck&) const = default;
};

// A band layer as an inset from the overlay's outer edge.
struct Einzug {
  int einzug;
  int dicke;
  std::string_view rolle;
  bool operator==(const Einzug&) const = default;
};

struct GlowGeometrie {
  Rechteck overlay;
  Rechteck kante;  // the target in overlay coordinates, never clipped
  int radius;
  bool operator==(const GlowGeometrie&) const = default;
};

struct GlowWerte {
  std::vector<float> deck;   // opacity 0..1
  std::vector<float> weiss;  // share pulled towards white
};

std::vector<Einzug> lagen_einzuege();
// True when the band finds less than GAP + BAND of room on some side.
bool nach_innen(const Rechteck& ziel, const std::optional<Rechteck>& arbeit);
Rechteck overlay_rect(const Rechteck& ziel, bool innen);
int aussen_radius(bool innen, int ziel_radius = ZIEL_RADIUS);
// The target plus GLOW_AUSSEN on every side, clipped to the work area.
GlowGeometrie glow_geometrie(const Rechteck& ziel, const std::optional<Rechteck>& arbeit);
// Signed distance of each pixel centre (row after row, h rows of w) to the
// rounded edge: positive outside, negative inside.
std::vector<float> glow_abstand(int w, int h, const Rechteck& kante, int radius);
// Opacity of the glow at each distance for a breathing level 0..1.
GlowWerte glow_werte(std::span<const float> d, double atem);

}  // namespace quorvel::zielrahmen
