#pragma once

#include <QColor>
#include <QRectF>

#include "overlays/pill/malsicht.h"

class QPainter;

// The capsule's contents while nothing is waited for: a row of small pill
// bars that rise with the voice under a bell-shaped envelope and shimmer in
// a wave running right to left (flat 4 px pills when they do not react),
// and, for the aurora capsule, three sine ribbons in the skin's colours that
// swell with the voice. Both run on the animation phase, keep nothing
// between frames and ignore reduced motion: the live level never stops. The
// painter comes clipped to the capsule body.
namespace quorvel::ui::pill {

// An odd number of bars, at least five, centred in `rect`; the bars are
// never lower than 4 px and never taller than `rect`. `lvl` counts only when
// `reactive`; a level that is no number counts as 0.
void _cap_waveform(QPainter& p, const Malsicht& s, const QRectF& rect, const QColor& tint, double lvl,
                   bool reactive);

// The ribbons take the paint skin's colours, not `tint` (taken only so that
// every content is called alike); `lvl` is held to 0..1, a level that is no
// number counts as 0. Leaves the painter as it found it.
void _cap_aurora(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double lvl);

}  // namespace quorvel::ui::pill
