#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "overlays/pill/drawers/hilfen.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zufall.h"
#include "overlays/pill/zustandsfarben.h"

// Aurora bands drifting over the card, and the voice as one glowing line
// over head-up display furniture.
namespace quorvel::ui::pill {
namespace {

constexpr int KANTEN_PUNKTE = 36;
constexpr const char* STERN = "#e2e8f0";

void band(QPainter& p, const Malsicht& s, const QRectF& r, int b, double spd, const QColor& col) {
  QPainterPath pfad;
  for (int i = 0; i <= KANTEN_PUNKTE; ++i) {
    const QPointF punkt(r.left() + r.width() * i / KANTEN_PUNKTE,
                        r.top() + 0.34 * r.height() +
                            std::sin(0.24 * i + s.phase * (spd + 0.25 * b) + 2 * b) * r.height() * 0.22 *
                                (0.3 + s.senv));
    if (i == 0) {
      pfad.moveTo(punkt);
    } else {
      pfad.lineTo(punkt);
    }
  }
  pfad.lineTo(r.right(), r.bottom());
  pfad.lineTo(r.left(), r.bottom());
  pfad.closeSubpath();
  QLinearGradient verlauf(QPointF(0, r.top()), QPointF(0, r.bottom()));
  verlauf.setColorAt(0.0, _al(col, 36 + 66 * s.senv));
  verlauf.setColorAt(1.0, _al(col, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(verlauf);
  p.drawPath(pfad);
}

void sterne(QPainter& p, const Malsicht& s, const QRectF& r) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 12; ++i) {
    const double tw = 0.5 + 0.5 * std::sin(1.3 * s.phase + 2.4 * i);
    p.setBrush(_al(tokens::farbe(STERN), tw * 0.4 * 255));
    p.drawRect(QRectF(r.left() + 10 + rest(53.0 * i, r.width() - 20), r.top() + 6 + rest(17.0 * i, 0.4 * r.height()),
                      1.2, 1.2));
  }
}

// The same onset draws the same bolt in every frame: the generator is seeded
// from the onset's time, a new onset brings a new bolt.
void blitz(QPainter& p, const Malsicht& s, const QRectF& r) {
  const double i2 = _imp(s.impulses, s.zeit.jetzt(), 0.25);
  if (!(i2 > 0.05) || s.impulses.empty()) return;
  Zufall zufall(static_cast<std::uint64_t>(static_cast<std::int64_t>(s.impulses.back() * 997)));
  QPointF punkt(r.left() + r.width() * (0.25 + 0.5 * zufall.gleich()), r.top() + 4);
  QPainterPath pfad(punkt);
  for (int k = 0; k < 5; ++k) {
    punkt += QPointF((zufall.gleich() - 0.5) * 26, (r.height() - 8) / 5);
    pfad.lineTo(punkt);
  }
  p.setPen(QPen(_al(WHITE, 230 * i2), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(pfad);
  p.setPen(Qt::NoPen);
  p.setBrush(_al(tokens::farbe(STERN), 36 * i2));
  p.drawRect(r);
}

void hud_rahmen(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1) {
  p.setPen(QPen(_al(c1, 80), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(8, 7, -8, -7));
  p.setPen(_al(c1, 190));
  p.setFont(QFont(QStringLiteral("Consolas"), 6));
  const int prozent = static_cast<int>(100 * s.env);
  p.drawText(QPointF(r.left() + 12, r.top() + 15), QStringLiteral("REC %1%").arg(prozent));
}

void gitter(QPainter& p, const QRectF& r, const QColor& c1) {
  p.setPen(QPen(_al(c1, 40), 1));
  for (int k = 1; k <= 3; ++k) {
    const double y = r.top() + 6 + (r.height() - 12) * k / 4;
    p.drawLine(QPointF(r.left() + 8, y), QPointF(r.right() - 8, y));
  }
}

}  // namespace

void _draw_aurora(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const double spd = sk.zahl("speed", 0.8);
  const std::array<QColor, 3> farben{tokens::farbe(sk.c1), tokens::farbe(sk.c2), _faerbe(s, "#22d3ee")};
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int b = 0; b < 3; ++b) band(p, s, r, b, spd, farben[static_cast<std::size_t>(b)]);
  if (sk.schalter("stars")) sterne(p, s, r);
  if (sk.schalter("strike")) blitz(p, s, r);
  p.restore();
}

void _draw_hudline(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const int n = sk.bars;
  const std::vector<double> b = _bands(s, n);
  const QColor c1 = tokens::farbe(sk.c1);
  const QPointF m = r.center();
  if (sk.schalter("hud")) hud_rahmen(p, s, r, c1);
  if (sk.schalter("grid")) gitter(p, r, c1);
  if (sk.schalter("burst")) _maybe_burst(s, m.x(), m.y(), burst_farben(sk.liste("burst")), 10, 42);

  const bool wild = sk.schalter("wild");
  QPolygonF linie;
  for (int i = 0; i < static_cast<int>(b.size()); ++i) {
    const double bi = b[static_cast<std::size_t>(i)];
    const double y = wild ? m.y() + (bi - 0.03) * (r.height() - 20) * std::sin(0.9 * i + 5 * s.phase) * 0.5
                          : r.bottom() - 14 - bi * (r.height() - 26);
    linie << QPointF(r.left() + 12 + (r.width() - 24) * stelle(i, n), y);
  }
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(QPen(_al(c1, 90), 4.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  p.drawPolyline(linie);
  p.setPen(QPen(c1, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  p.drawPolyline(linie);
  p.restore();

  if (sk.schalter("shock")) {
    _shock(p, s, m.x(), m.y(), tokens::farbe(sk.text("shock")), 0.34 * r.width(), 0.34 * r.height(), 0.55);
  }
  _draw_parts(p, s);
}

}  // namespace quorvel::ui::pill
