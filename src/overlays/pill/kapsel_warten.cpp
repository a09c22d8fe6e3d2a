#include "overlays/pill/kapsel_warten.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill {
namespace {

constexpr double SCHWUNG_PRO_S = 0.6;  // swings of the loading segment per second

void leiste(QPainter& p, double x, double mitte_y, double breite) {
  p.drawRoundedRect(QRectF(x, mitte_y - 1.5, breite, 3.0), 1.5, 1.5);
}

}  // namespace

void _cap_dots(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double) {
  const QPointF mitte = cap.center();
  const double r0 = std::min(4.6, 0.13 * cap.height());
  const double abstand = 3.4 * r0;
  const QColor light = _mix(tint, WHITE, 0.3);
  p.setPen(Qt::NoPen);
  for (int k = 0; k < 3; ++k) {
    double a = 0.75;
    double groesse = 1.0;
    if (!s.reduced_motion) {
      const double puls = 0.5 + 0.5 * std::sin(2.0 * s.phase - 0.85 * k);
      a = 0.3 + 0.7 * puls;
      groesse = 0.78 + 0.22 * puls;
    }
    const double x = mitte.x() + (k - 1) * abstand;
    QRadialGradient glow(QPointF(x, mitte.y()), 2.4 * r0);
    glow.setColorAt(0.0, _al(light, 235 * a));
    glow.setColorAt(1.0, _al(tint, 0));
    p.setBrush(glow);
    p.drawEllipse(QPointF(x, mitte.y()), 2.4 * r0, 2.4 * r0);
    p.setBrush(_al(light, 255 * a));
    p.drawEllipse(QPointF(x, mitte.y()), r0 * groesse, r0 * groesse);
  }
}

void _cap_loading(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now) {
  const double inset = 0.5 * cap.height();
  const double y = cap.center().y();
  const double tl = cap.left() + inset;
  const double tw = cap.width() - 2 * inset;
  if (!(tw > 0.0)) return;

  p.setPen(Qt::NoPen);
  p.setBrush(_al(tint, 45));
  leiste(p, tl, y, tw);

  const double seglen = 0.34 * tw;
  double anteil = 0.5;
  if (!s.reduced_motion) {
    const double zyklus = now * SCHWUNG_PRO_S;
    anteil = 0.5 - 0.5 * std::cos((zyklus - std::floor(zyklus)) * TAU);
  }
  const double sx = tl + anteil * (tw - seglen);
  QLinearGradient segment(QPointF(sx, 0), QPointF(sx + seglen, 0));
  segment.setColorAt(0.0, _al(tint, 0));
  segment.setColorAt(0.5, _al(_mix(tint, WHITE, 0.4), 230));
  segment.setColorAt(1.0, _al(tint, 0));
  p.setBrush(segment);
  leiste(p, sx, y, seglen);
}

}  // namespace quorvel::ui::pill
