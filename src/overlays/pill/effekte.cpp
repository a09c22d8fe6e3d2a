#include "overlays/pill/effekte.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <any>
#include <cmath>
#include <numbers>
#include <string>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"

namespace quorvel::ui::pill {
namespace {

// Wall-clock time of the last burst, in the scratch map.
constexpr const char* LETZTER_BURST = "lb";

}  // namespace

double _ease_out_back(double t, double s) {
  const double u = std::clamp(t, 0.0, 1.0) - 1.0;
  return 1.0 + (s + 1.0) * u * u * u + s * u * u;
}

double _imp(const std::vector<double>& impulses, double now, double dur) {
  if (!(dur > 0.0)) return 0.0;
  double staerke = 0.0;
  for (double t : impulses) {
    const double x = (now - t) / dur;
    if (x < 1.0) staerke = std::max(staerke, 1.0 - x);
  }
  return staerke;
}

Spring& _s1(const Malsicht& s, std::string_view key) {
  auto it = s.sp1.find(key);
  if (it == s.sp1.end()) it = s.sp1.emplace(std::string(key), Spring{}).first;
  return it->second;
}

void _burst(const Malsicht& s, double x, double y, std::span<const QColor> cols, int n, double spd, bool grav) {
  if (cols.empty()) return;
  for (int k = 0; k < n; ++k) {
    const double a = s.zufall.gleich() * TAU;
    const double v = spd * (0.4 + s.zufall.gleich());
    Pill::Partikel teil;
    teil.x = x;
    teil.y = y;
    teil.vx = std::cos(a) * v;
    teil.vy = std::sin(a) * v * 0.6 - (grav ? 16.0 : 0.0);
    teil.g = grav ? 60.0 : 0.0;
    teil.l = 1.0;
    teil.c = cols[static_cast<std::size_t>(k) % cols.size()];
    s.parts.push_back(teil);
  }
}

void _maybe_burst(const Malsicht& s, double x, double y, std::span<const QColor> cols, int n, double spd,
                  bool grav) {
  const double now = s.zeit.jetzt();
  if (_imp(s.impulses, now, 0.09) <= 0.88) return;
  double lb = 0.0;
  if (auto it = s.extra.find(LETZTER_BURST); it != s.extra.end()) {
    if (const double* wert = std::any_cast<double>(&it->second)) lb = *wert;
  }
  if (lb != 0.0 && now - lb <= 0.3) return;
  s.extra[LETZTER_BURST] = now;
  _burst(s, x, y, cols, n, spd, grav);
}

void _draw_parts(QPainter& p, const Malsicht& s) {
  if (s.parts.empty()) return;
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setPen(Qt::NoPen);
  for (const Pill::Partikel& teil : s.parts) {
    const double l = teil.l;
    const double radius = 2.2 * (2.6 * l + 0.5);
    QRadialGradient verlauf(QPointF(teil.x, teil.y), radius);
    verlauf.setColorAt(0.0, _al(WHITE, 230 * l));
    verlauf.setColorAt(0.4, _al(teil.c, 200 * l));
    verlauf.setColorAt(1.0, _al(teil.c, 0));
    p.setBrush(verlauf);
    p.drawEllipse(QPointF(teil.x, teil.y), radius, radius);
  }
  p.restore();
}

void _shock(QPainter& p, const Malsicht& s, double cx, double cy, const QColor& col, double mx, double my,
            double dur) {
  if (!(dur > 0.0)) return;
  const double now = s.zeit.jetzt();
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setBrush(Qt::NoBrush);
  for (double t : s.impulses) {
    const double a = (now - t) / dur;
    if (a >= 1.0) continue;
    const double e = 1.0 - std::pow(1.0 - a, 4);
    p.setPen(QPen(_al(col, 200 * (1.0 - a)), 2.2 * (1.0 - a) + 0.3));
    p.drawEllipse(QPointF(cx, cy), e * mx, e * my);
  }
  p.restore();
}

void _glowdot(QPainter& p, double x, double y, double r0, const QColor& col, double a) {
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  QRadialGradient verlauf(QPointF(x, y), 3 * r0);
  verlauf.setColorAt(0.0, _al(col, 235 * a));
  verlauf.setColorAt(1.0, _al(col, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(verlauf);
  p.drawEllipse(QPointF(x, y), 3 * r0, 3 * r0);
  p.restore();
  p.setPen(Qt::NoPen);
  p.setBrush(WHITE);
  p.drawEllipse(QPointF(x, y), 0.42 * r0, 0.42 * r0);
}

void _glow_rect(QPainter& p, double x, double y, double w2, double h2, const QColor& col) {
  const QPointF mitte(x + w2 / 2, y + h2 / 2);
  const double radius = std::max(w2, h2);
  QRadialGradient verlauf(mitte, radius);
  verlauf.setColorAt(0.0, _al(col, 70));
  verlauf.setColorAt(1.0, _al(col, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(verlauf);
  p.drawEllipse(mitte, radius, radius);
}

// One spring set per bar count, kept until the next skin change. The springs
// may overshoot above 1; only the floor is held.
std::vector<double> _bands(const Malsicht& s, int n) {
  std::vector<double> werte;
  if (n <= 0) return werte;
  std::vector<Spring>& federn = s.springs.try_emplace(n, static_cast<std::size_t>(n)).first->second;
  werte.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double m = std::sin(static_cast<double>(i) / std::max(1, n - 1) * std::numbers::pi);
    const double ziel = std::max(0.05, s.env * m * (0.55 + 0.45 * std::sin(1.7 * i + 2.6 * s.phase)));
    werte.push_back(std::max(0.03, federn[static_cast<std::size_t>(i)].step(ziel, s.dt)));
  }
  return werte;
}

}  // namespace quorvel::ui::pill
