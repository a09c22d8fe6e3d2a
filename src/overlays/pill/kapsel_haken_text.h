#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include "overlays/pill/malsicht.h"

class QPainter;

// Two more contents of the capsule: the check mark that confirms a delivered
// dictation, drawn stroke by stroke in the first 0.32 s of "done" over a soft
// glow, and the one line of live text beside the shrunken waveform while the
// user speaks. Neither keeps anything between frames; the painter comes
// clipped to the capsule and faded and scaled with it.
namespace quorvel::ui::pill {

// The stroke runs at constant speed along both arms; with reduced motion, or
// without a stamp of "done", the whole mark shows at once. Leaves pen and
// brush changed.
void _cap_check(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now);

// `text` comes trimmed. Elided at the left, so the newest words stay in
// sight; nothing in a rectangle narrower than 24 px.
void _cap_text(QPainter& p, const QRectF& rect, const QString& text);

}  // namespace quorvel::ui::pill
