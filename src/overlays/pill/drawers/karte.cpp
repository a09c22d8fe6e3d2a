#include "overlays/pill/drawers/karte.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <string>

#include "overlays/pill/farbe.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"
#include "core/qt/tokens.h"

namespace quorvel::ui::pill {
namespace {

constexpr const char* KARTE_GRUND = "#0d0f15";

using tokens::farbe;

void rund(QPainter& p, const QRectF& r, double rad) { p.drawRoundedRect(r, rad, rad); }

void klassisch(QPainter& p, const Malsicht& s, const skins::Skin& sk, const QRectF& r) {
  const QColor c1 = farbe(sk.c1);
  const std::string grund = sk.text("bg");
  const QColor bgc = _al(farbe(grund.empty() ? KARTE_GRUND : grund), 248);
  const double rad = std::min(16.0, r.height() / 3);
  p.setPen(Qt::NoPen);
  if (sk.glow) {
    p.setBrush(_al(c1, 16 + 26 * s.env));
    rund(p, r.adjusted(-2.5, -2.5, 2.5, 2.5), rad + 2.5);
  }
  p.setBrush(bgc);
  rund(p, r, rad);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_al(c1, 60 + 70 * s.env), 1.1));
  rund(p, r, rad);
}

void premium(QPainter& p, const skins::Skin& sk, const std::string& art, const QRectF& r) {
  const QColor c1 = farbe(sk.c1);
  // The square dial becomes a circle.
  const double rad = sk.mode == "pulsedial" ? std::min(r.width(), r.height()) / 2.0 : std::min(22.0, r.height() / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 38));
  rund(p, r.translated(0, 2.0), rad);

  QLinearGradient koerper(QPointF(0, r.top()), QPointF(0, r.bottom()));
  if (art == "smoke") {
    koerper.setColorAt(0.0, farbe("#263552"));
    koerper.setColorAt(0.24, farbe("#17223a"));
    koerper.setColorAt(1.0, farbe("#0a0f1c"));
  } else {
    koerper.setColorAt(0.0, farbe("#1c222e"));
    koerper.setColorAt(0.38, farbe("#151a24"));
    koerper.setColorAt(1.0, farbe("#0d1118"));
  }
  p.setBrush(koerper);
  rund(p, r, rad);

  QLinearGradient kante(QPointF(0, r.top()), QPointF(0, r.bottom()));
  kante.setColorAt(0.0, _al(_mix(c1, WHITE, 0.45), 92));
  kante.setColorAt(0.42, _al(c1, 26));
  kante.setColorAt(1.0, QColor(2, 4, 9, 180));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(kante), 0.8));
  rund(p, r.adjusted(0.45, 0.45, -0.45, -0.45), std::max(1.0, rad - 0.4));
}

}  // namespace

QRectF _card(QPainter& p, const Malsicht& s, int w, int h) {
  const skins::Skin& sk = _malskin(s);
  const QRectF r(4, 4, w - 8, h - 8);
  if (s.bg_mode == "glass") return r;
  const std::string art = sk.text("premium");
  if (art.empty()) {
    klassisch(p, s, sk, r);
  } else {
    premium(p, sk, art, r);
  }
  return r;
}

}  // namespace quorvel::ui::pill
