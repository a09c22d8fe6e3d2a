#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

// A row of coloured balls, champagne bubbles rising through the card, and
// three silk ribbons. The fixed inks follow the state tint, not a preset.
namespace quorvel::ui::pill {
namespace {

constexpr const char* BLASEN = "pl";
constexpr std::size_t BLASEN_MAX = 26;
constexpr int BAELLE = 9;
constexpr int SEIDE_PUNKTE = 56;
constexpr std::array<const char*, 5> PALETTE{"#f472b6", "#facc15", "#4ade80", "#38bdf8", "#a78bfa"};

struct Blase {
  double x, y;
  double v;   // rising speed factor
  double ph;  // own phase
  double s;   // size factor
};

double neues_x(const Malsicht& s, const QRectF& r) { return r.left() + 14 + s.zufall.gleich() * (r.width() - 28); }

Blase neue_blase(const Malsicht& s, const QRectF& r) {
  const double x = neues_x(s, r);
  const double v = 6 + s.zufall.gleich() * 12;
  const double ph = s.zufall.gleich() * TAU;
  const double groesse = 0.6 + s.zufall.gleich() * 0.8;
  return Blase{x, r.bottom() - 8, v, ph, groesse};
}

std::vector<Blase>& blasen(const Malsicht& s) {
  std::any& ablage = s.extra[BLASEN];
  if (!std::any_cast<std::vector<Blase>>(&ablage)) ablage = std::vector<Blase>();
  return *std::any_cast<std::vector<Blase>>(&ablage);
}

}  // namespace

void _draw_blast(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  std::array<QColor, PALETTE.size()> farben;
  for (std::size_t k = 0; k < PALETTE.size(); ++k) farben[k] = _faerbe(s, PALETTE[k]);
  const std::vector<double> b = _bands(s, BAELLE);
  const double cy = r.center().y();
  p.setPen(Qt::NoPen);
  for (int i = 0; i < BAELLE; ++i) {
    const double x = r.left() + 20 + (r.width() - 40) * i / (BAELLE - 1);
    const double r2 = 3 + b[static_cast<std::size_t>(i)] * (r.height() * 0.24);
    p.setBrush(farben[static_cast<std::size_t>(i) % farben.size()]);
    p.drawEllipse(QPointF(x, cy), r2, r2);
    p.setBrush(_al(WHITE, 190));
    const double glanz = std::max(0.6, 0.22 * r2);
    p.drawEllipse(QPointF(x - 0.3 * r2, cy - 0.35 * r2), glanz, glanz);
  }
  const std::string ring = sk.text("shock");
  if (!ring.empty()) {
    _shock(p, s, r.center().x(), cy, tokens::farbe(ring), r.width() * 0.42, r.height() * 0.4, 0.55);
  }
  _draw_parts(p, s);
}

// One simulation step per call: the swarm grows by one bubble per frame up
// to its full size and never shrinks; a bubble that leaves at the top comes
// back at the bottom somewhere else, as fast, as large and in the same phase.
void _draw_champagne(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&,
                     const QColor&) {
  const QColor c1 = tokens::farbe(_malskin(s).c1);
  std::vector<Blase>& liste = blasen(s);
  if (liste.size() < BLASEN_MAX) liste.push_back(neue_blase(s, r));
  const double lvl = s.env;
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  for (Blase& b : liste) {
    b.y -= b.v * (0.3 + 1.7 * lvl) * s.dt * 8;
    b.x += 0.2 * std::sin(0.4 * s.phase + b.ph);
    if (b.y < r.top() + 8) {
      b.y = r.bottom() - 8;
      b.x = neues_x(s, r);
    }
    const double tw = 0.5 + 0.5 * std::sin(0.8 * s.phase + b.ph);
    p.setBrush(_al(c1, (0.2 + 0.7 * lvl) * tw * 255));
    const double radius = b.s * (0.8 + 0.6 * lvl);
    p.drawEllipse(QPointF(b.x, b.y), radius, radius);
  }
  p.restore();
  _draw_parts(p, s);
}

// Ribbons pinned to the centre line at both ends; even in silence they keep
// a shallow wave instead of lying flat.
void _draw_silk(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&, const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const double amp = _s1(s, "a").step(s.env, s.dt);
  struct Lage {
    QColor farbe;
    double alpha;
    double breite;
  };
  const std::array<Lage, 3> lagen{Lage{_faerbe(s, "#f5e6b8"), 100, 1.0}, Lage{tokens::farbe(sk.c1), 230, 1.8},
                                  Lage{tokens::farbe(sk.c2), 130, 1.2}};
  const double cy = r.center().y();
  p.setBrush(Qt::NoBrush);
  for (std::size_t l = 0; l < lagen.size(); ++l) {
    QPainterPath pfad;
    for (int i = 0; i <= SEIDE_PUNKTE; ++i) {
      const QPointF punkt(r.left() + 12 + (r.width() - 24) * i / SEIDE_PUNKTE,
                          cy + std::sin(0.22 * i + 0.8 * s.phase + 2.1 * static_cast<double>(l)) * r.height() * 0.3 *
                                   std::max(0.06, amp) * std::sin(std::numbers::pi * i / SEIDE_PUNKTE));
      if (i == 0) {
        pfad.moveTo(punkt);
      } else {
        pfad.lineTo(punkt);
      }
    }
    p.setPen(QPen(_al(lagen[l].farbe, lagen[l].alpha), lagen[l].breite));
    p.drawPath(pfad);
  }
}

}  // namespace quorvel::ui::pill
