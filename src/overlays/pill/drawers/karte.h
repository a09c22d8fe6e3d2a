#pragma once

#include <QRectF>

#include "overlays/pill/malsicht.h"

class QPainter;

// The card behind every skin that is not a capsule: a flat dark body whose
// halo and outline follow the voice level, or, for the premium skins, a
// shadowed body with a vertical gradient and a gradient edge that stays
// still. In the "glass" background mode no card is drawn and the drawer
// paints straight onto the window.
namespace quorvel::ui::pill {

// Paints the card of a widget `w` wide for a skin `h` high (the skin's own
// height: the window is taller by the progress strip) and returns the body
// rectangle, 4 px inside on every side, in every mode. A drawer starts from
// the pen the card leaves (none in glass mode) and sets its own brush.
QRectF _card(QPainter& p, const Malsicht& s, int w, int h);

}  // namespace quorvel::ui::pill
