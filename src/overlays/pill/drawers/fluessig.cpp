#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

// A liquid that rises with the voice (as one filled body, or as three
// drifting mist layers), and a ring that spreads from the centre at every
// voice onset around a glowing dot.
namespace quorvel::ui::pill {
namespace {

constexpr int WELLEN_PUNKTE = 40;
constexpr double RING_S = 2.0;

QPainterPath oberflaeche(const QRectF& r, double base, double amp, double phase) {
  QPainterPath pfad(QPointF(r.left(), r.bottom()));
  pfad.lineTo(r.left(), base);
  for (int i = 0; i <= WELLEN_PUNKTE; ++i) {
    pfad.lineTo(r.left() + r.width() * i / WELLEN_PUNKTE, base + std::sin(0.5 * i + phase) * amp);
  }
  pfad.lineTo(r.right(), r.bottom());
  pfad.closeSubpath();
  return pfad;
}

}  // namespace

void _draw_liquid(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const std::array<QColor, 3> farben{tokens::farbe(sk.c1), tokens::farbe(sk.c2), tokens::farbe(sk.core)};
  const double lvl = std::max(0.0, _s1(s, "lvl").step(s.env, s.dt));
  const bool mist = sk.schalter("mist");
  p.setPen(Qt::NoPen);
  if (mist) {
    for (int l = 0; l < 3; ++l) {
      const double base = r.bottom() - 10 - lvl * (r.height() - 24) * 0.8 - 5 * l;
      p.setBrush(_al(farben[static_cast<std::size_t>(l)], 42));
      p.drawPath(oberflaeche(r, base, 4.0, s.phase * (1.1 + 0.3 * l)));
    }
  } else {
    const double base = r.bottom() - 10 - lvl * (r.height() - 24);
    const QPainterPath pfad = oberflaeche(r, base, 3.5 * (0.3 + s.env), s.phase * 4.2);
    QLinearGradient verlauf(QPointF(0, base - 16), QPointF(0, r.bottom()));
    if (sk.schalter("lava")) {
      verlauf.setColorAt(0.0, farben[2]);
      verlauf.setColorAt(0.4, farben[0]);
    } else {
      verlauf.setColorAt(0.0, farben[0]);
    }
    verlauf.setColorAt(1.0, farben[1]);
    p.setBrush(verlauf);
    p.drawPath(pfad);
    p.setPen(QPen(_al(farben[2], 220), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pfad);
  }
  _draw_parts(p, s);
}

void _draw_glassripple(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&,
                       const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const QColor c1 = tokens::farbe(sk.c1);
  const QPointF m = r.center();
  const double now = s.zeit.jetzt();
  p.setBrush(Qt::NoBrush);
  for (double t : s.impulses) {
    const double a = (now - t) / RING_S;
    if (!(a < 1)) continue;
    const double e = 1 - std::pow(1 - a, 4);
    p.setPen(QPen(_al(c1, (1 - a) * (1 - a) * 210), 1.6 * (1 - a) + 0.3));
    p.drawEllipse(m, e * 0.36 * r.width(), e * 0.34 * r.height());
  }
  const double r0 = _s1(s, "k").step(3 + 7 * s.senv + 4 * _imp(s.impulses, now, 0.3), s.dt);
  _glowdot(p, m.x(), m.y(), std::max(1.5, r0), tokens::farbe(sk.core), 0.95);
}

}  // namespace quorvel::ui::pill
