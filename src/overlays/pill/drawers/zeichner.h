#pragma once

#include <QColor>
#include <QRectF>

#include <string_view>

#include "overlays/pill/malsicht.h"

class QPainter;

// The drawers of the card skins, one per skin mode. The paint pass calls a
// drawer after the card, with the painter saved, antialiased and clipped to
// the rounded body `r`, and restores it afterwards; the colours are the paint
// skin's c1, c2 and core. A drawer gets level and time from the view alone,
// so the preview pictures can call it directly. Drawers that smooth
// something step their springs once per call: one call per frame.
namespace quorvel::ui::pill {

using Zeichner = void (*)(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                          const QColor& cc);

// The drawer of `mode`; null for a mode without one, whose body stays empty.
Zeichner zeichner_fuer(std::string_view mode);

void _draw_snapbar(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                   const QColor& cc);
void _draw_pulseline(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_dotpunch(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                    const QColor& cc);
void _draw_sbars(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                 const QColor& cc);
void _draw_liquid(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                  const QColor& cc);
void _draw_glassripple(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                       const QColor& cc);
void _draw_aurora(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                  const QColor& cc);
void _draw_hudline(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                   const QColor& cc);
void _draw_neondot(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                   const QColor& cc);
void _draw_orbit(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                 const QColor& cc);
void _draw_blast(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                 const QColor& cc);
void _draw_champagne(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_silk(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                const QColor& cc);
void _draw_pixelblast(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                      const QColor& cc);
void _draw_discogrid(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_pastelbloom(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                       const QColor& cc);
void _draw_pulsedial(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_vaporwave(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_echobeads(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc);
void _draw_signalfold(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                      const QColor& cc);

}  // namespace quorvel::ui::pill
