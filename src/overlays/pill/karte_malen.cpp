#include <QPainter>
#include <QPen>

#include <algorithm>

#include "overlays/pill/farbe.h"
#include "overlays/pill/fehlerkarte.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/pill.h"

namespace quorvel::ui::pill {
namespace {

constexpr double ZWEIZEILER_RADIUS = 18.0;
constexpr double X_HOVER_RADIUS = 11.0;
constexpr double PUNKT_RADIUS = 1.25;

struct Zeichenfarben {
  QColor scheibe;
  QColor glyphe;
};

// The same card in every skin and theme; on an error the red sits in the
// mark alone, the card has no red edge.
Zeichenfarben zeichenfarben(bool hinweis) {
  if (hinweis) return {QColor(148, 163, 184, 46), QColor(0xcb, 0xd5, 0xe1)};
  return {QColor(239, 68, 68, 46), QColor(0xff, 0x8f, 0x8f)};
}

QPen runder_stift(const QColor& farbe, double breite) {
  QPen stift(farbe, breite);
  stift.setCapStyle(Qt::RoundCap);
  return stift;
}

void punkt(QPainter& p, QPointF mitte, double radius, const QColor& farbe) {
  p.setPen(Qt::NoPen);
  p.setBrush(farbe);
  p.drawEllipse(mitte, radius, radius);
}

// An exclamation mark for an error, a letter i for a hint: a stroke and a
// dot each, around the centre (zx, zy) of the round mark.
void zeichen(QPainter& p, QPointF z, bool hinweis) {
  const Zeichenfarben f = zeichenfarben(hinweis);
  punkt(p, z, FEHLER_ZEICHEN / 2, f.scheibe);
  p.setPen(runder_stift(f.glyphe, 2.0));
  if (hinweis) {
    p.drawLine(z + QPointF(0, -0.5), z + QPointF(0, 4.5));
    punkt(p, z + QPointF(0, -4.6), PUNKT_RADIUS, f.glyphe);
  } else {
    p.drawLine(z + QPointF(0, -5.0), z + QPointF(0, 1.0));
    punkt(p, z + QPointF(0, 4.6), PUNKT_RADIUS, f.glyphe);
  }
}

}  // namespace

// Measured again on every frame with the same layout that sized the window;
// a window wider than measured widens the text box only.
void Pill::_paint_fehler(QPainter& p) {
  const QRectF r = _fehler_koerper(size());
  const FehlerInhalt inhalt = _fehler.value_or(FehlerInhalt{"", "", false});
  const bool mit_code = !inhalt.code.empty();
  const FehlerLayout lay = _fehler_layout(inhalt.text, inhalt.code);
  const double frei = std::max(lay.frei, r.width() - lay.links - (mit_code ? FEHLER_LUECKE + lay.marke_b : 0.0) -
                                             FEHLER_X_PLATZ - FEHLER_RAND_R);
  const Auftritt a = _fehler_auftritt(umgebung_.zeit->jetzt());
  if (a.op <= 0) return;

  p.save();
  p.setOpacity(a.op);
  const QPointF m = r.center();
  p.translate(m.x(), m.y() + a.dy);
  p.scale(a.sc, a.sc);
  p.translate(-m.x(), -m.y());
  const double rad = lay.zeilen == 1 ? r.height() / 2 : ZWEIZEILER_RADIUS;

  p.setPen(Qt::NoPen);
  p.setBrush(_al(BLACK, 40));
  p.drawRoundedRect(r.adjusted(-1, 1, 1, 4), rad + 1, rad + 1);
  p.setBrush(_al(BLACK, 55));
  p.drawRoundedRect(r.adjusted(0, 1, 0, 2), rad, rad);
  p.setBrush(QColor(22, 24, 30, 246));
  p.setPen(QPen(_al(WHITE, 24), 1.0));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rad, rad);

  const QPointF z(r.left() + FEHLER_RAND_L + FEHLER_ZEICHEN / 2, r.center().y());
  zeichen(p, z, _hinweis);

  const double tx = r.left() + lay.links;
  p.setFont(lay.font_t);
  p.setPen(_al(WHITE, 240));
  p.drawText(QRectF(tx, r.top(), frei, r.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
             QString::fromStdString(inhalt.text));

  if (mit_code) {
    const QRectF marke(tx + frei + FEHLER_LUECKE, z.y() - lay.marke_h / 2, lay.marke_b, lay.marke_h);
    p.setPen(Qt::NoPen);
    p.setBrush(_al(WHITE, 16));
    p.drawRoundedRect(marke, lay.marke_h / 2, lay.marke_h / 2);
    p.setFont(lay.font_c);
    p.setPen(_al(WHITE, 140));
    p.drawText(marke, Qt::AlignCenter, QString::fromStdString(inhalt.code));
  }

  const QRectF b = _fehler_x_rect();
  const QRectF k = b.adjusted(4, 4, -4, -4);
  if (_x_hover) punkt(p, b.center(), X_HOVER_RADIUS, _al(WHITE, 22));
  p.setPen(runder_stift(_al(WHITE, _x_hover ? 215 : 125), 1.4));
  p.drawLine(k.topLeft(), k.bottomRight());
  p.drawLine(k.topRight(), k.bottomLeft());
  p.restore();
}

}  // namespace quorvel::ui::pill
