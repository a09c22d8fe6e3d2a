#pragma once

#include <QColor>
#include <QRectF>

#include "overlays/pill/malsicht.h"

class QPainter;

// The capsule's contents for the two waiting states: three dots pulsing
// from left to right while speech is recognised, and a bright segment
// swinging along a thin track while the engine loads. Both stand still with
// reduced motion and keep nothing between frames. `cap` is the whole
// capsule rectangle, `tint` the capsule's tinted first colour; the painter
// comes clipped to the capsule body.
namespace quorvel::ui::pill {

// Runs on the animation phase; `now` is taken only so that both contents are
// called alike.
void _cap_dots(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now);

// Runs on the wall clock, so entering "loading" does not restart the swing.
// A capsule no wider than it is high has no track and draws nothing.
void _cap_loading(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now);

}  // namespace quorvel::ui::pill
