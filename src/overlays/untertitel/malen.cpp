#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "overlays/untertitel/untertitel.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui::untertitel {
namespace {

const QColor HG(13, 17, 26, 240);
const QColor RAHMEN(255, 255, 255, 28);
const QColor FERTIG_PUNKT(QStringLiteral("#4ade80"));
constexpr double ECKE = 12.0;
constexpr double PUNKT_R = 3.5;
constexpr double STREIF_S = 1.4;     // one pass of the light sweep
constexpr double STREIF_HALB = 0.15; // half its width, share of the box

// Python's modulo: never negative for a positive divisor.
double rest(double a, double b) { return a - b * std::floor(a / b); }

QColor streif_farbe(int alpha) { return {122, 162, 255, alpha}; }

}  // namespace

QColor Untertitel::_punkt_farbe(double jetzt) const {
  if (_phase == "fertig") return FERTIG_PUNKT;
  QColor farbe(QString::fromLatin1(AKZENT));
  // A triangle wave between full and 0.55 with a period of 1.25 s.
  if (_phase == "hoert" && !reduced_motion) farbe.setAlphaF(0.55 + 0.45 * std::abs(rest(jetzt * 1.6, 2.0) - 1.0));
  return farbe;
}

QLinearGradient Untertitel::_streif(double jetzt) const {
  const double t = rest((jetzt - _t_phase) / STREIF_S, 1.0);
  const double mitte = -0.2 + 1.4 * t;
  const auto klemme = [](double v) { return std::clamp(v, 0.0, 1.0); };
  QLinearGradient verlauf(0, 0, width(), 0);
  verlauf.setSpread(QGradient::PadSpread);
  // Stops that meet at an edge replace one another: the one set last counts.
  verlauf.setColorAt(klemme(mitte - STREIF_HALB), streif_farbe(0));
  verlauf.setColorAt(klemme(mitte), streif_farbe(46));
  verlauf.setColorAt(klemme(mitte + STREIF_HALB), streif_farbe(0));
  return verlauf;
}

void Untertitel::paintEvent(QPaintEvent*) {
  if (!zeichenflaeche::malbar(this)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath karte;
  karte.addRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), ECKE, ECKE);
  p.fillPath(karte, HG);
  p.strokePath(karte, QPen(RAHMEN, 1));
  const double jetzt = umgebung_.uhr();
  p.setPen(Qt::NoPen);
  p.setBrush(_punkt_farbe(jetzt));
  p.drawEllipse(QPointF(RAND + PUNKT_R, RAND + 5.5), PUNKT_R, PUNKT_R);
  p.setFont(_klein);
  p.setPen(QColor(QString::fromLatin1(LEISE)));
  p.drawText(QRectF(RAND + 12, RAND - 1, width() - 2 * RAND, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(_titel()));
  p.save();
  p.translate(RAND, RAND + TITEL_BAND);
  _doc.drawContents(&p);
  p.restore();
  if ((_phase == "erkennt" || _phase == "verbessert") && !reduced_motion) p.fillPath(karte, _streif(jetzt));
  p.end();
}

}  // namespace quorvel::ui::untertitel
