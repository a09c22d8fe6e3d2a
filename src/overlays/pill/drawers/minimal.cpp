#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <string>

#include "overlays/pill/drawers/hilfen.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/zustandsfarben.h"

// Three monochrome skins: a bar, a zigzag and a dot. Their near-white inks
// are fixed here, so a colour preset does not change them; the state still
// tints them.
namespace quorvel::ui::pill {

void _draw_snapbar(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const double v = std::max(0.03, _s1(s, "b").step(s.env, s.dt));
  const double cw = std::max(5.0, (r.width() - 44) * v);
  const QPointF m = r.center();
  p.setPen(Qt::NoPen);
  p.setBrush(_faerbe(s, "#f5f5f7"));
  p.drawRoundedRect(QRectF(m.x() - cw / 2, m.y() - 2.5, cw, 5), 2.5, 2.5);
  const std::string ring = s.skin.text("shock");
  _shock(p, s, m.x(), m.y(), tokens::farbe(ring.empty() ? "#ffffff" : ring), r.width() * 0.36, r.height() * 0.32,
         0.5);
}

void _draw_pulseline(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const int n = s.skin.bars;
  const std::vector<double> b = _bands(s, n);
  QPolygonF linie;
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    const double seite = i % 2 == 1 ? 1.0 : -1.0;
    linie << QPointF(r.left() + 14 + (r.width() - 28) * stelle(i, n),
                     r.center().y() - (b[static_cast<std::size_t>(i)] - 0.03) * (r.height() - 24) * seite * 0.5);
  }
  QPen stift(_faerbe(s, "#e5e7eb"), 1.5);
  stift.setJoinStyle(Qt::RoundJoin);
  p.setPen(stift);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(linie);
}

void _draw_dotpunch(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const double ziel = 4 + 13 * s.env + 5 * _imp(s.impulses, s.zeit.jetzt(), 0.2);
  const double r0 = std::max(2.5, _s1(s, "r").step(ziel, s.dt));
  p.setPen(Qt::NoPen);
  p.setBrush(_faerbe(s, "#f5f5f7"));
  p.drawEllipse(r.center(), r0, r0);
}

}  // namespace quorvel::ui::pill
