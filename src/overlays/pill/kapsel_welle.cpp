#include "overlays/pill/kapsel_welle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

namespace quorvel::ui::pill {
namespace {

constexpr double BALKEN_B = 3.0;
constexpr double TEILUNG = 6.0;  // bar width plus gap
constexpr double BALKEN_MIN_H = 4.0;
constexpr int BAND_SCHRITTE = 30;

double zahl_oder_null(double wert) { return std::isnan(wert) ? 0.0 : wert; }

int balkenzahl(double breite) {
  int n = std::max(5, static_cast<int>(std::floor(breite / TEILUNG)));
  if (n % 2 == 0) --n;
  return n;
}

// 1 for the middle bar, 0 for both outermost ones.
double huelle(int i, int n) {
  const double mitte = (n - 1) / 2.0;
  const double d = std::abs(i - mitte) / std::max(1.0, mitte);
  return std::pow(std::max(0.0, std::cos(d * std::numbers::pi / 2)), 1.25);
}

}  // namespace

void _cap_waveform(QPainter& p, const Malsicht& s, const QRectF& rect, const QColor& tint, double lvl,
                   bool reactive) {
  const int n = balkenzahl(rect.width());
  const double total = n * TEILUNG - (TEILUNG - BALKEN_B);
  const double x0 = rect.center().x() - total / 2;
  const double cy = rect.center().y();
  const double maxh = rect.height();
  const QColor light = _mix(tint, WHITE, 0.35);

  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    double bh = BALKEN_MIN_H;
    if (reactive) {
      const double shimmer = 0.45 + 0.55 * (0.5 + 0.5 * std::sin(2.1 * s.phase + 0.55 * i));
      bh = BALKEN_MIN_H + lvl * maxh * huelle(i, n) * shimmer;
      // A level that is no number is silence, not a full row.
      if (std::isnan(bh)) bh = BALKEN_MIN_H;
    }
    // The floor after the cap: a rectangle lower than the floor still gets
    // whole bars, and the capsule clip cuts what overhangs.
    bh = std::max(BALKEN_MIN_H, std::min(maxh, bh));
    QLinearGradient verlauf(QPointF(0, cy - bh / 2), QPointF(0, cy + bh / 2));
    verlauf.setColorAt(0.0, _al(light, 240));
    verlauf.setColorAt(1.0, _al(tint, 180));
    p.setBrush(verlauf);
    p.drawRoundedRect(QRectF(x0 + i * TEILUNG, cy - bh / 2, BALKEN_B, bh), BALKEN_B / 2, BALKEN_B / 2);
  }
}

void _cap_aurora(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor&, double lvl) {
  const skins::Skin& sk = _malskin(s);
  const std::array<QColor, 3> cols{tokens::farbe(sk.c1), tokens::farbe(sk.c2), tokens::farbe(sk.core)};
  const double hoehe = cap.height();
  const double inset = 0.55 * hoehe;
  const double left = cap.left() + inset;
  const double width = std::max(1.0, cap.right() - inset - left);
  const double midy = cap.center().y();
  const double pegel = std::clamp(zahl_oder_null(lvl), 0.0, 1.0);
  const double amp = hoehe * (0.08 + 0.3 * pegel);
  const double alpha = 90 + 110 * pegel;

  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  p.setBrush(Qt::NoBrush);
  for (int b = 0; b < 3; ++b) {
    const double spd = 0.7 + 0.4 * b;
    const double off = (b - 1) * hoehe * 0.11;
    QPainterPath band;
    for (int i = 0; i <= BAND_SCHRITTE; ++i) {
      const double x = left + width * i / BAND_SCHRITTE;
      const double env = std::sin(std::numbers::pi * i / BAND_SCHRITTE);
      const QPointF punkt(x, midy + off + std::sin(0.5 * i + spd * s.phase + 2.0 * b) * amp * env);
      if (i == 0)
        band.moveTo(punkt);
      else
        band.lineTo(punkt);
    }
    QPen stift(_al(_mix(cols[b], WHITE, 0.15), alpha), 3.2 - 0.7 * b);
    stift.setCapStyle(Qt::RoundCap);
    stift.setJoinStyle(Qt::RoundJoin);
    p.setPen(stift);
    p.drawPath(band);
  }
  p.restore();
}

}  // namespace quorvel::ui::pill
