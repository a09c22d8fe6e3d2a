#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <vector>

#include "overlays/pill/drawers/hilfen.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

// Pixels chasing a sine line, a grid that lights up like a level meter, and
// a pastel bloom breathing around a white core.
namespace quorvel::ui::pill {
namespace {

constexpr const char* PIXEL = "px";
constexpr int PIXEL_ANZAHL = 60;
constexpr double PIXEL_SEITE = 2.4;
constexpr int SPALTEN = 7;
constexpr int ZEILEN = 4;
constexpr std::array<const char*, SPALTEN> GITTER_PALETTE{"#f472b6", "#facc15", "#4ade80", "#38bdf8",
                                                          "#a78bfa", "#fb7185", "#22d3ee"};
constexpr QColor AUS{70, 70, 95, 64};
constexpr std::array<const char*, 3> BLUETEN_PALETTE{"#f9a8d4", "#c4b5fd", "#a5f3fc"};

struct Pixel {
  double hx;  // fixed place along the row, 0 .. 59/60
  double x, y;
};

std::vector<Pixel>& pixel(const Malsicht& s, const QRectF& r) {
  std::any& ablage = s.extra[PIXEL];
  if (!std::any_cast<std::vector<Pixel>>(&ablage)) {
    std::vector<Pixel> neu;
    neu.reserve(PIXEL_ANZAHL);
    for (int k = 0; k < PIXEL_ANZAHL; ++k) {
      const double x = r.left() + 8 + s.zufall.gleich() * (r.width() - 16);
      const double y = r.top() + 8 + s.zufall.gleich() * (r.height() - 16);
      neu.push_back(Pixel{static_cast<double>(k) / PIXEL_ANZAHL, x, y});
    }
    ablage = std::move(neu);
  }
  return *std::any_cast<std::vector<Pixel>>(&ablage);
}

double zittern(const Malsicht& s, bool an) { return an ? (s.zufall.gleich() - 0.5) * 9 : 0.0; }

}  // namespace

void _draw_pixelblast(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&,
                      const QColor&) {
  const skins::Skin& sk = _malskin(s);
  const double lvl = s.env;
  const QColor farbe = lvl > 0.25 ? _al(tokens::farbe(sk.c1), (0.4 + 0.6 * lvl) * 255) : _al(tokens::farbe(sk.c2), 130);
  const bool stoss = _imp(s.impulses, s.zeit.jetzt(), 0.3) > 0.5;
  const double f = 1 - std::exp(-(0.4 + 4 * s.senv) * s.dt * 6);
  const double cy = r.center().y();
  p.setPen(Qt::NoPen);
  p.setBrush(farbe);
  for (Pixel& px : pixel(s, r)) {
    const double tx = r.left() + 10 + (r.width() - 20) * px.hx;
    const double ty = cy + std::sin(11 * px.hx + 0.9 * s.phase) * (r.height() - 22) * 0.4 * lvl;
    px.x += (tx - px.x) * f + zittern(s, stoss);
    px.y += (ty - px.y) * f + zittern(s, stoss);
    p.drawRect(QRectF(std::trunc(px.x), std::trunc(px.y), PIXEL_SEITE, PIXEL_SEITE));
  }
}

void _draw_discogrid(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&,
                     const QColor&) {
  const double cw = (r.width() - 24) / SPALTEN;
  const double ch = (r.height() - 20) / ZEILEN;
  const std::vector<double> b = _bands(s, SPALTEN);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < SPALTEN; ++i) {
    const QColor an = _al(_faerbe(s, GITTER_PALETTE[static_cast<std::size_t>(i)]), (0.5 + 0.5 * s.penv) * 255);
    const double lit = b[static_cast<std::size_t>(i)] * ZEILEN + 0.5;
    for (int j = 0; j < ZEILEN; ++j) {
      p.setBrush(ZEILEN - 1 - j < lit ? an : AUS);
      p.drawRoundedRect(QRectF(r.left() + 12 + i * cw + 1.5, r.top() + 10 + j * ch + 1.5, cw - 3, ch - 3), 3, 3);
    }
  }
}

void _draw_pastelbloom(QPainter& p, const Malsicht& s, const QRectF& r, const QColor&, const QColor&,
                       const QColor&) {
  const QPointF m = r.center();
  const double ziel = 8 + 22 * s.senv + 9 * _imp(s.impulses, s.zeit.jetzt(), 0.35);
  const double bluete = std::max(4.0, _s1(s, "R").step(ziel, s.dt));
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  for (int k = 0; k < 6; ++k) {
    const double a = k * TAU / 6 + 0.12 * s.phase;
    const QPointF mitte(m.x() + std::cos(a) * bluete * 0.5, m.y() + std::sin(a) * bluete * 0.35);
    const QColor farbe = _faerbe(s, BLUETEN_PALETTE[static_cast<std::size_t>(k) % BLUETEN_PALETTE.size()]);
    p.setBrush(radial(mitte, 0.8 * bluete, _al(farbe, (0.5 + 0.3 * s.senv) * 255), _al(farbe, 0)));
    p.drawEllipse(mitte, 0.8 * bluete, 0.8 * bluete);
  }
  p.setBrush(radial(m, 0.5 * bluete, _al(WHITE, 230), _al(WHITE, 0)));
  p.drawEllipse(m, 0.5 * bluete, 0.5 * bluete);
  p.restore();
}

}  // namespace quorvel::ui::pill
