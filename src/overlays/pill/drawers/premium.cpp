#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/fortschritt.h"
#include "overlays/pill/zustandsfarben.h"

// The four premium skins: a dial of ticks around a core, layered wave lines,
// a row of beads and folded signal lines. They share one scheme: the level
// motion while listening, a busy motion on the phase alone while the text is
// recognised or the engine loads, an exit towards the right while the text
// goes in, and nothing but a check mark once done. Every frame comes from
// the state, the level, the phase and the time in the state, so they keep
// no store of their own.
namespace quorvel::ui::pill {
namespace {

constexpr double PI = std::numbers::pi;

enum class Bewegung { Pegel, Arbeit, Ruhe };

// R of the drawings: halves to the even neighbour (76.5 gives 76).
double gerundet(double x) { return std::nearbyint(x); }

struct Auftakt {
  double lvl;  // the level held to [boden, 1]
  double q;    // how far the exit has run, 0 outside "inserting"
  Bewegung bewegung;
};

void _premium_glow(QPainter& p, double x, double y, double radius, const QColor& col, int alpha) {
  QRadialGradient g(QPointF(x, y), radius);
  g.setColorAt(0.0, _al(col, alpha));
  g.setColorAt(0.32, _al(col, gerundet(alpha * 0.42)));
  g.setColorAt(1.0, _al(col, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QPointF(x, y), radius, radius);
}

void _premium_check(QPainter& p, const Malsicht& s, const QRectF& r) {
  const QPointF m = r.center();
  const QPointF a(m.x() - 7, m.y());
  const QPointF b(m.x() - 2, m.y() + 5);
  const QPointF c(m.x() + 8, m.y() - 6);
  const double l1 = std::sqrt(50.0);
  const double l2 = std::sqrt(221.0);
  const double d = _premium_fortschritt(s, 0.34) * (l1 + l2);
  QPainterPath pfad(a);
  if (d < l1) {
    pfad.lineTo(a + (b - a) * (d / l1));
  } else {
    pfad.lineTo(b);
    pfad.lineTo(b + (c - b) * std::min(1.0, (d - l1) / l2));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_colors(s).cc, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(pfad);
}

// The common start of the four drawings; empty in "done", where the check
// mark is all there is. A level that is no number counts as the floor.
std::optional<Auftakt> auftakt(QPainter& p, const Malsicht& s, const QRectF& r, double boden) {
  if (s.state == "done") {
    _premium_check(p, s, r);
    return std::nullopt;
  }
  const double lvl = std::isnan(s.env) ? boden : std::clamp(s.env, boden, 1.0);
  const double q = s.state == "inserting" ? _premium_fortschritt(s) : 0.0;
  Bewegung bewegung = Bewegung::Ruhe;
  if (s.state == "listening") bewegung = Bewegung::Pegel;
  if (s.state == "transcribing" || s.state == "loading") bewegung = Bewegung::Arbeit;
  return Auftakt{lvl, q, bewegung};
}

// How far element i of a ring of n lies from the travelling highlight's
// head at `schritt` elements per unit of phase; the head wraps from the last
// element to the first.
double ringabstand(const Malsicht& s, double schritt, int i, int n) {
  double kopf = std::fmod(s.phase * schritt, n);
  if (kopf < 0) kopf += n;
  const double d = std::abs(i - kopf);
  return std::min(d, n - d);
}

double glocke(double d, double breite) { return std::exp(-std::pow(d / breite, 2)); }

// One layer of a line skin: n + 1 points spread over the body less `rand`
// on each side, each `hoehe`(i) off the centre line; the rest motion carries
// them q of the way to the gather point 29 px inside the right edge.
template <class Hoehe>
void schicht(QPainter& p, const QRectF& r, double rand, int n, const Auftakt& a, Hoehe hoehe, const QColor& farbe,
             double breite) {
  QPolygonF punkte;
  for (int i = 0; i <= n; ++i) {
    double x = r.left() + rand + (r.width() - 2 * rand) * i / n;
    if (a.bewegung == Bewegung::Ruhe) x += a.q * (r.right() - 29 - x);
    punkte << QPointF(x, r.center().y() + hoehe(i));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(farbe, breite, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(punkte);
}

}  // namespace

void _draw_pulsedial(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc) {
  const auto a = auftakt(p, s, r, 0.0);
  if (!a) return;
  const QPointF m = r.center();
  for (int i = 0; i < 10; ++i) {
    double laenge = 9 * (1 - a->q) + 3;
    double deckung = 1 - 0.65 * a->q;
    if (a->bewegung == Bewegung::Pegel) {
      laenge = 7 + 7 * a->lvl * (0.45 + 0.55 * std::abs(std::sin(0.88 * i + 2.3 * s.phase)));
      deckung = 0.42 + 0.52 * a->lvl;
    } else if (a->bewegung == Bewegung::Arbeit) {
      const double d = ringabstand(s, 1.7, i, 10);
      laenge = 7 + 7 * glocke(d, 1.7);
      deckung = 0.3 + 0.68 * glocke(d, 2.2);
    }
    p.save();
    p.translate(m);
    p.rotate(36.0 * i - 90);
    p.translate(0, -21);
    QLinearGradient g(0, -laenge / 2, 0, laenge / 2);
    g.setColorAt(0.0, _al(cc, gerundet(255 * deckung)));
    g.setColorAt(1.0, _al(c1, gerundet(174 * deckung)));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(-2.4, -laenge / 2, 4.8, laenge), 2.4, 2.4);
    p.restore();
  }
  const double kern_x = s.state == "inserting" ? m.x() + 14 * a->q : m.x();
  _premium_glow(p, kern_x, m.y(), 15, c2, 50 + static_cast<int>(gerundet(20 * a->lvl)));
  const double radius = a->bewegung == Bewegung::Pegel ? 5.2 + 2.6 * a->lvl : 5.2;
  QRadialGradient kern(QPointF(kern_x - 1.2, m.y() - 1.5), 9);
  kern.setColorAt(0.0, _al(cc, 250));
  kern.setColorAt(0.38, _al(c1, 240));
  kern.setColorAt(1.0, _al(c2, 200));
  p.setPen(Qt::NoPen);
  p.setBrush(kern);
  p.drawEllipse(QPointF(kern_x, m.y()), radius, radius);
}

void _draw_vaporwave(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor&,
                     const QColor& cc) {
  const auto a = auftakt(p, s, r, 0.08);
  if (!a) return;
  struct Lage {
    double amplitude, deckung, breite;
  };
  static constexpr Lage LAGEN[] = {{1.0, 0.82, 1.4}, {0.64, 0.34, 2.3}, {0.38, 0.18, 3.4}};
  for (int k = 0; k < 3; ++k) {
    const Lage& lage = LAGEN[k];
    auto hoehe = [&](int i) {
      // sin(pi) comes out a hair above 0, never below; held anyway, as a
      // negative base would give NaN.
      const double e = std::pow(std::max(0.0, std::sin(PI * i / 48)), 0.7);
      const double am = lage.amplitude;
      if (a->bewegung == Bewegung::Pegel) {
        return std::sin(0.43 * i + s.phase * (2.2 - 0.2 * k) + k) * a->lvl * 14 * e * am;
      }
      if (a->bewegung == Bewegung::Arbeit) return std::sin(0.28 * i + 1.2 * s.phase + 1.7 * k) * 4.2 * e * am;
      return std::sin(0.43 * i + 2.2 * s.phase + k) * a->lvl * 10 * e * am * (1 - a->q);
    };
    schicht(p, r, 29, 48, *a, hoehe, _al(k == 0 ? cc : c1, gerundet(255 * lage.deckung)), lage.breite);
  }
  if (s.state == "inserting") _premium_glow(p, r.left() + 29 + (r.width() - 58) * a->q, r.center().y(), 15, c1, 46);
}

void _draw_echobeads(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                     const QColor& cc) {
  const auto a = auftakt(p, s, r, 0.0);
  if (!a) return;
  const QPointF m = r.center();
  for (int i = 0; i <= 12; ++i) {
    double x = m.x() - 54 + 9 * i;
    const double e = std::sin(PI * i / 12);
    double y = m.y();
    double radius = 0.0;
    double deckung = 0.0;
    if (a->bewegung == Bewegung::Pegel) {
      radius = 1.7 + a->lvl * e * (2.0 + 2.2 * std::abs(std::sin(0.8 * i + 2.6 * s.phase)));
      y += std::sin(0.7 * i + 2.0 * s.phase) * a->lvl * 6 * e;
      deckung = 0.4 + 0.54 * e;
    } else if (a->bewegung == Bewegung::Arbeit) {
      const double d = ringabstand(s, 2.3, i, 13);
      radius = 1.7 + 3 * glocke(d, 2.1);
      deckung = 0.28 + 0.68 * glocke(d, 3.2);
    } else {
      x += a->q * (m.x() + 58 - x);
      radius = (1.8 + 2.4 * e) * (1 - 0.7 * a->q);
      deckung = 1 - 0.4 * a->q;
    }
    if (radius > 3.0) _premium_glow(p, x, y, 3.4 * radius, c2, 26);
    QRadialGradient perle(QPointF(x - 0.3 * radius, y - 0.35 * radius), 1.5 * radius);
    perle.setColorAt(0.0, _al(cc, gerundet(255 * deckung)));
    perle.setColorAt(0.42, _al(c1, gerundet(255 * deckung)));
    perle.setColorAt(1.0, _al(c2, gerundet(168 * deckung)));
    p.setPen(Qt::NoPen);
    p.setBrush(perle);
    p.drawEllipse(QPointF(x, y), radius, radius);
  }
}

void _draw_signalfold(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& c1, const QColor& c2,
                      const QColor& cc) {
  const auto a = auftakt(p, s, r, 0.08);
  if (!a) return;
  struct Lage {
    double dy, deckung;
  };
  static constexpr Lage LAGEN[] = {{-5, 0.3}, {0, 0.92}, {5, 0.24}};
  for (int k = 0; k < 3; ++k) {
    const Lage& lage = LAGEN[k];
    auto hoehe = [&](int i) {
      const double e = std::sin(PI * i / 40);
      if (a->bewegung == Bewegung::Pegel) {
        const double falte = std::asin(std::sin(0.42 * i + 2.15 * s.phase)) / (PI / 2);
        return lage.dy + falte * a->lvl * 10 * e;
      }
      if (a->bewegung == Bewegung::Arbeit) return 0.45 * lage.dy + std::sin(0.28 * i + 1.1 * s.phase) * 3 * e;
      return (lage.dy + std::sin(0.42 * i + 2.15 * s.phase) * a->lvl * 7 * e) * (1 - a->q);
    };
    // Gathered at 29 px inside like the waves: 1 px right of the last point.
    schicht(p, r, 30, 40, *a, hoehe, _al(k == 1 ? cc : c1, gerundet(255 * lage.deckung)), k == 1 ? 1.35 : 1.0);
  }
  if (s.state != "inserting") return;
  const double x = r.left() + 30 + (r.width() - 60) * a->q;
  const double cy = r.center().y();
  p.setPen(QPen(cc, 1.1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(x, cy - 10), QPointF(x, cy + 10));
  _premium_glow(p, x, cy, 12, c2, 40);
}

}  // namespace quorvel::ui::pill
