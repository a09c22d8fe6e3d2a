#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <vector>

#include "overlays/pill/drawers/hilfen.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"

// The level bars: one bar (or line) per band, centred on the card's middle.
// The extras turn the plain row into glass, twin or additive bars and add
// scan lines and the onset effects.
namespace quorvel::ui::pill {
namespace {

constexpr double PAD = 16.0;
constexpr double GAP = 2.2;
constexpr double RESERVE = 18.0;
constexpr double MIN_H = 3.0;
constexpr double MIN_B = 3.0;

struct Reihe {
  const skins::Skin& sk;
  QColor c1, c2, core;
  std::vector<double> b;
  double cy;
  double maxh;
};

double hoehe(const Reihe& z, std::size_t i) { return std::max(MIN_H, z.b[i] * z.maxh); }

void linien(QPainter& p, const Reihe& z, const QRectF& r) {
  if (z.sk.schalter("gframe")) {
    p.setPen(QPen(_al(z.c1, 100), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(6, 5, -6, -5), 8, 8);
  }
  const int n = static_cast<int>(z.b.size());
  for (int i = 0; i < n; ++i) {
    const double x = r.left() + PAD + (r.width() - 2 * PAD) * stelle(i, n);
    const double h = hoehe(z, static_cast<std::size_t>(i));
    const bool mitte = i == n / 2;
    p.setPen(QPen(mitte ? z.core : z.c1, mitte ? 2.6 : 1.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, z.cy - h / 2), QPointF(x, z.cy + h / 2));
  }
}

void balken(QPainter& p, const Reihe& z, const QRectF& r) {
  const int n = static_cast<int>(z.b.size());
  if (n == 0) return;
  const bool alt = z.sk.schalter("alt");
  const bool glass = z.sk.schalter("glass");
  const bool twin = z.sk.schalter("twin");
  const double bw = std::max(MIN_B, (r.width() - 2 * PAD - GAP * (n - 1)) / n);
  if (alt) {
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
  }
  for (int i = 0; i < n; ++i) {
    const double x = r.left() + PAD + i * (bw + GAP);
    const double h = hoehe(z, static_cast<std::size_t>(i));
    const double oben = z.cy - h / 2;
    const QColor col = alt && i % 2 == 1 ? z.c2 : z.c1;
    if (alt) _glow_rect(p, x, oben, bw, h, col);
    p.setPen(Qt::NoPen);
    if (glass) {
      QLinearGradient verlauf(QPointF(0, oben), QPointF(0, oben + h));
      verlauf.setColorAt(0.0, _al(z.c1, 245));
      verlauf.setColorAt(1.0, _al(z.c2, 70));
      p.setBrush(verlauf);
    } else {
      p.setBrush(col);
    }
    if (twin) {
      const double th = std::max(2.0, h * 0.5);
      p.drawRoundedRect(QRectF(x, z.cy - 2 - th, bw, th), 2.5, 2.5);
      p.setBrush(_al(col, 90));
      p.drawRoundedRect(QRectF(x, z.cy + 2, bw, 0.75 * th), 2.5, 2.5);
    } else {
      p.drawRoundedRect(QRectF(x, oben, bw, h), bw / 2.4, bw / 2.4);
      if (glass) {
        p.setBrush(_al(WHITE, 140));
        p.drawRoundedRect(QRectF(x + 1.2, oben + 1.6, bw - 2.4, 2), 1, 1);
      }
    }
  }
  if (alt) p.restore();
}

void scanlinien(QPainter& p, const QRectF& r) {
  p.setPen(QPen(_al(BLACK, 46), 1));
  for (int k = 1; r.top() + 3 * k < r.bottom() - 3; ++k) {
    const double y = r.top() + 3 * k;
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  }
}

void lichtband(QPainter& p, const Malsicht& s, const Reihe& z, const QRectF& r) {
  const double k = _imp(s.impulses, s.zeit.jetzt(), 0.5);
  if (!(k > 0)) return;
  const double lx = r.left() + PAD + (1 - k) * (r.width() - 2 * PAD);
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  QLinearGradient verlauf(QPointF(lx - 20, 0), QPointF(lx + 20, 0));
  verlauf.setColorAt(0.0, _al(z.core, 0));
  verlauf.setColorAt(0.5, _al(z.core, 120 * k));
  verlauf.setColorAt(1.0, _al(z.core, 0));
  p.setBrush(verlauf);
  p.drawRect(QRectF(lx - 20, r.top() + 4, 40, r.height() - 8));
  p.restore();
}

void funkeln(QPainter& p, const Malsicht& s, const Reihe& z, const QRectF& r) {
  const double k = _imp(s.impulses, s.zeit.jetzt(), 0.4);
  if (!(k > 0)) return;
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(QPen(_al(z.core, 210 * k), 0.9));
  for (int j = 0; j < 4; ++j) {
    const double x = r.left() + 20 + rest(67.0 * j, r.width() - 40);
    const double y = r.top() + 12 + rest(31.0 * j, r.height() - 24);
    p.drawLine(QPointF(x - 3.4, y), QPointF(x + 3.4, y));
    p.drawLine(QPointF(x, y - 3.4), QPointF(x, y + 3.4));
  }
  p.restore();
}

}  // namespace

void _draw_sbars(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const Reihe z{sk,
                tokens::farbe(sk.c1),
                tokens::farbe(sk.c2),
                tokens::farbe(sk.core),
                _bands(s, sk.bars),
                r.center().y(),
                r.height() - RESERVE};
  if (sk.schalter("burst")) _maybe_burst(s, r.center().x(), z.cy, burst_farben(sk.liste("burst")), 10, 44);
  if (sk.schalter("lines")) {
    linien(p, z, r);
    _draw_parts(p, s);
    return;
  }
  balken(p, z, r);
  if (sk.schalter("scan")) scanlinien(p, r);
  if (sk.schalter("sweep")) lichtband(p, s, z, r);
  if (sk.schalter("glints")) funkeln(p, s, z, r);
  if (sk.schalter("shock")) {
    _shock(p, s, r.center().x(), z.cy, tokens::farbe(sk.text("shock")), 0.42 * r.width(), 0.44 * r.height());
  }
  _draw_parts(p, s);
}

}  // namespace quorvel::ui::pill
