#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <any>
#include <cmath>

#include "overlays/pill/drawers/hilfen.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

// Two small square skins with one glowing point in the middle: a neon dot
// that springs with the voice, and a core with a satellite circling it
// faster the louder the voice is.
namespace quorvel::ui::pill {
namespace {

constexpr const char* ORBIT_WINKEL = "orbit_a";

void scheibe(QPainter& p, QPointF m, double radius, const QBrush& brush) {
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawEllipse(m, radius, radius);
}

}  // namespace

void _draw_neondot(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                   const QColor&) {
  const QPointF m = r.center();
  const double x = _s1(s, "r").step(s.env, s.dt);
  const double r0 = std::max(2.5, 4 + 13 * x);
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  scheibe(p, m, 2.6 * r0, radial(m, 2.6 * r0, _al(c1, 240), _al(c1, 0)));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_al(c2, 220), 1.6));
  p.drawEllipse(m, r0 + 6, r0 + 6);
  p.restore();
  _shock(p, s, m.x(), m.y(), tokens::farbe(_malskin(s).c2), 0.36 * r.width(), 0.4 * r.height(), 0.5);
  scheibe(p, m, 2, WHITE);
}

void _draw_orbit(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor&,
                 const QColor& cc) {
  const QPointF m = r.center();
  const double lvl = std::clamp(s.env, 0.0, 1.0);
  const double bahn = 0.3 * std::min(r.width(), r.height());
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  scheibe(p, m, 2.3 * bahn, radial(m, 2.3 * bahn, _al(c1, 90 + 130 * lvl), _al(c1, 0)));
  p.restore();

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_al(_mix(c1, WHITE, 0.3), 210), 1.6));
  p.drawEllipse(m, bahn, bahn);

  std::any& ablage = s.extra[ORBIT_WINKEL];
  const double* bisher = std::any_cast<double>(&ablage);
  const double oa = (bisher ? *bisher : 0.0) + s.dt * (2.0 + 7.5 * lvl);
  ablage = oa;
  _glowdot(p, m.x() + std::cos(oa) * bahn, m.y() + std::sin(oa) * bahn, 2.6, QColor(cc.name()), 1.0);

  const double cr = 0.44 * bahn * (0.82 + 0.3 * lvl);
  QRadialGradient kern(m, std::max(1.0, 1.7 * cr));
  kern.setColorAt(0.0, _al(WHITE, 255));
  kern.setColorAt(0.55, _al(cc, 240));
  kern.setColorAt(1.0, _al(c1, 110));
  scheibe(p, m, cr, kern);
}

}  // namespace quorvel::ui::pill
