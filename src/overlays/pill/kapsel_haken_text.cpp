#include "overlays/pill/kapsel_haken_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill {
namespace {

constexpr double ZEICHNEN_S = 0.32;  // drawing time of the stroke
constexpr double TEXT_MIN_B = 24.0;

// The share of the stroke to show: time-based, without easing.
double haken_anteil(const Malsicht& s, double now) {
  if (s.reduced_motion || s.done_t0 == 0.0) return 1.0;
  return std::clamp((now - s.done_t0) / ZEICHNEN_S, 0.0, 1.0);
}

// `laenge` along the arm from `von` to `bis`; the whole arm when it has no
// length.
QPointF auf_arm(QPointF von, QPointF bis, double laenge, double arm) {
  const double t = arm > 0.0 ? laenge / arm : 1.0;
  return von + (bis - von) * t;
}

}  // namespace

void _cap_check(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now) {
  const QPointF mitte = cap.center();
  const double u = 0.15 * cap.height();
  const QPointF a = mitte + QPointF(-1.7 * u, 0.1 * u);
  const QPointF b = mitte + QPointF(-0.4 * u, 1.2 * u);
  const QPointF c = mitte + QPointF(1.8 * u, -1.2 * u);
  const double l1 = QLineF(a, b).length();
  const double l2 = QLineF(b, c).length();
  const double drawn = haken_anteil(s, now) * (l1 + l2);

  QPainterPath haken(a);
  if (drawn <= l1) {
    haken.lineTo(auf_arm(a, b, drawn, l1));
  } else {
    haken.lineTo(b);
    haken.lineTo(auf_arm(b, c, drawn - l1, l2));
  }

  // At full strength from the first frame; only the stroke is animated.
  const double glow_r = 0.5 * cap.height();
  _glow_rect(p, mitte.x() - glow_r / 2, mitte.y() - glow_r / 2, glow_r, glow_r, tint);

  QPen stift(_mix(tint, WHITE, 0.25), 3.0);
  stift.setCapStyle(Qt::RoundCap);
  stift.setJoinStyle(Qt::RoundJoin);
  p.setPen(stift);
  p.setBrush(Qt::NoBrush);
  p.drawPath(haken);
}

void _cap_text(QPainter& p, const QRectF& rect, const QString& text) {
  if (!(rect.width() >= TEXT_MIN_B)) return;
  p.setFont(QFont(QStringLiteral("Segoe UI Variable"), 9));
  const QString zeile = p.fontMetrics().elidedText(text, Qt::ElideLeft, static_cast<int>(rect.width()));
  p.setPen(_al(WHITE, 205));
  p.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, zeile);
}

}  // namespace quorvel::ui::pill
