#pragma once

#include <QColor>
#include <QRectF>

#include "overlays/pill/malsicht.h"

class QPainter;

// The pill's default look: a slim, fully rounded glass capsule on a dark
// body that glows and takes an accent border in its tint while a dictation
// is under way, with one content element inside and the progress bar below.
// It replaces the card and the skin drawer for the skins of mode "capsule".
// All motion comes from the wall clock, never from a frame count.
namespace quorvel::ui::pill {

// The capsule's tint: the paint skin's first colour, so the state pulls it
// toward its own colour.
QColor _capsule_tint(const Malsicht& s);

// The capsule's opacity factor and scale for one frame.
struct KapselAuftritt {
  double op = 1.0;
  double sc = 1.0;
};
// Entrance and idle breathing (both off with reduced motion) and the fade
// after "done" (also with it). Clears the entrance stamp once the entrance
// is over, so later frames skip it.
KapselAuftritt _capsule_anim(const Malsicht& s, double now);

// The one content of the state inside `cap`; the painter comes clipped to
// the capsule.
void _capsule_content(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now);

// One whole capsule frame for a widget `w` wide; the capsule keeps the
// skin's height however tall the widget is, the room below belongs to the
// progress bar. A frame faded to nothing draws nothing, the bar neither.
void _paint_capsule(QPainter& p, const Malsicht& s, int w);

}  // namespace quorvel::ui::pill
