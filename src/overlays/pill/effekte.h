#pragma once

#include <QColor>

#include <span>
#include <string_view>
#include <vector>

#include "overlays/pill/malsicht.h"
#include "overlays/pill/spring.h"

class QPainter;

// The effects the skin painters share: bursts of glowing particles and shock
// rings that hang on voice onsets, soft glow dots with a white core, keyed
// springs, and the overshooting ease of the capsule's entrance. Their
// colours are used as given, never tinted by the state.
namespace quorvel::ui::pill {

// Back easing of t (clamped to 0..1) with overshoot s: 0 at 0, 1 at 1, and
// 1.08 at 0.6 with the default.
double _ease_out_back(double t, double s = 1.5);

// The strength of the freshest voice onset within `dur` seconds before
// `now`: 1 right at an onset, falling linearly to 0; 0.0 without one (and
// for a window of no length).
double _imp(const std::vector<double>& impulses, double now, double dur = 0.5);

// n band levels for the level bars: an arch over the band index times the
// voice level, each band through its own spring, stepped once per call by
// the frame step. At least 0.03 each; 0.05 at rest. None for n below 1.
std::vector<double> _bands(const Malsicht& s, int n);

// The painter's spring under `key`, created at rest on first use; the store
// is emptied with every change of skin.
Spring& _s1(const Malsicht& s, std::string_view key);

// Adds n particles at (x, y), flung in random directions at 0.4 to 1.4 times
// spd (the vertical spread flattened to 0.6), colours dealt round-robin;
// with gravity they get an upward kick and then fall. No colours, no
// particles.
void _burst(const Malsicht& s, double x, double y, std::span<const QColor> cols, int n, double spd,
            bool grav = false);

// A burst on the frame right after a voice onset (within 10.8 ms), at most
// one per 0.3 s.
void _maybe_burst(const Malsicht& s, double x, double y, std::span<const QColor> cols, int n = 12,
                  double spd = 48, bool grav = false);

// The live particles as additive glowing discs; an empty list leaves the
// painter untouched.
void _draw_parts(QPainter& p, const Malsicht& s);

// One ring per onset younger than dur, growing from (cx, cy) to the radii
// (mx, my) while it thins and fades.
void _shock(QPainter& p, const Malsicht& s, double cx, double cy, const QColor& col, double mx, double my,
            double dur = 0.6);

// A soft additive glow of strength a around (x, y) and, in the caller's own
// composition mode, a white core; leaves no pen and a white brush behind.
void _glowdot(QPainter& p, double x, double y, double r0, const QColor& col, double a = 1.0);

// A soft round glow of col centred on the rectangle (x, y, w2, h2), as wide
// as the rectangle's longer side in every direction; col's own alpha does
// not count. Leaves no pen and the glow as brush behind.
void _glow_rect(QPainter& p, double x, double y, double w2, double h2, const QColor& col);

}  // namespace quorvel::ui::pill
