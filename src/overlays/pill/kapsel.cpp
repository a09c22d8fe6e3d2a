#include "overlays/pill/kapsel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

#include "overlays/pill/effekte.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/fortschritt.h"
#include "overlays/pill/kapsel_haken_text.h"
#include "overlays/pill/kapsel_warten.h"
#include "overlays/pill/kapsel_welle.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/zustandsfarben.h"

namespace quorvel::ui::pill {
namespace {

constexpr double MX = 14.0;
constexpr double MTOP = 16.0;
constexpr double MBOT = 16.0;  // the progress bar lives in it

constexpr double EINTRITT_S = 0.2;
constexpr double ATEM_S = 2.4;
constexpr double AUSBLENDEN_AB_S = 0.6;
constexpr double AUSBLENDEN_S = 0.25;
constexpr double UNSICHTBAR = 0.004;

constexpr double GLOW_HOECHSTENS = 0.85;
struct GlowRing {
  double grow;
  double mul;
};
constexpr GlowRing GLOW_RINGE[] = {{13.0, 0.45}, {8.0, 0.7}, {4.0, 1.0}};  // outermost first

constexpr QColor KOERPER{18, 18, 22};
constexpr double CLUSTER_B = 40.0;   // the waveform beside the live text
constexpr double TEXT_ABSTAND = 12.0;
constexpr double TEXT_AB_B = 90.0;   // narrower content shows no text

bool aktiv(const std::string& st) {
  return st == "listening" || st == "transcribing" || st == "loading" || st == "done";
}

QPainterPath rund(const QRectF& r, double rad) {
  QPainterPath pfad;
  pfad.addRoundedRect(r, rad, rad);
  return pfad;
}

double glow_staerke(const Malsicht& s, double lvl, double now) {
  double gi = 0.42;
  if (s.state == "listening")
    gi = 0.22 + 0.7 * lvl;
  else if (!s.reduced_motion)
    gi = 0.34 + 0.14 * (0.5 + 0.5 * std::sin(3.0 * now));
  return std::clamp(gi, 0.0, GLOW_HOECHSTENS);
}

void koerper(QPainter& p, const Malsicht& s, const QRectF& cap, double rad, const QColor& tint, double lvl,
             double now) {
  p.setPen(Qt::NoPen);
  if (aktiv(s.state)) {
    const double gi = glow_staerke(s, lvl, now);
    for (const GlowRing& ring : GLOW_RINGE) {
      p.setBrush(_al(tint, gi * ring.mul * 80));
      p.drawRoundedRect(cap.adjusted(-ring.grow, -ring.grow, ring.grow, ring.grow), rad + ring.grow,
                        rad + ring.grow);
    }
  }
  p.setBrush(_al(KOERPER, s.bg_mode == "glass" ? 150 : 230));
  p.drawRoundedRect(cap, rad, rad);

  QLinearGradient glanz(cap.topLeft(), cap.bottomLeft());
  glanz.setColorAt(0.0, _al(WHITE, 22));
  glanz.setColorAt(0.5, _al(WHITE, 0));
  p.setBrush(glanz);
  p.drawRoundedRect(cap, rad, rad);

  const QRectF rand = cap.adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_al(WHITE, 20), 1.0));
  p.drawRoundedRect(rand, rad - 0.5, rad - 0.5);
  if (aktiv(s.state)) {
    p.setPen(QPen(_al(tint, 60 + 70 * lvl), 1.0));
    p.drawRoundedRect(rand, rad - 0.5, rad - 0.5);
  }
}

}  // namespace

QColor _capsule_tint(const Malsicht& s) { return _colors(s).c1; }

KapselAuftritt _capsule_anim(const Malsicht& s, double now) {
  KapselAuftritt a;
  if (!s.reduced_motion) {
    if (s.enter_t0 != 0.0) {
      const double e = (now - s.enter_t0) / EINTRITT_S;
      // A stamp ahead of the clock (the wall clock was set back) would keep
      // the capsule invisible until the clock caught up: it ends the entrance.
      if (e >= 1.0 || e < 0.0) {
        s.enter_t0 = 0.0;
      } else {
        a.sc = 0.9 + 0.1 * _ease_out_back(e);
        a.op = std::min(1.0, 1.35 * e);
      }
    }
    if (s.state == "idle") a.op *= 0.6 + 0.4 * (0.5 + 0.5 * std::sin(now * TAU / ATEM_S));
  }
  if (s.state == "done" && s.done_t0 != 0.0) {
    const double d = now - s.done_t0;
    if (d > AUSBLENDEN_AB_S) a.op *= std::max(0.0, 1.0 - (d - AUSBLENDEN_AB_S) / AUSBLENDEN_S);
  }
  return a;
}

void _capsule_content(QPainter& p, const Malsicht& s, const QRectF& cap, const QColor& tint, double now) {
  const double inset = 0.44 * cap.height();
  const QRectF inner(cap.left() + inset, cap.top() + 6, cap.width() - 2 * inset, cap.height() - 12);
  const std::string& st = s.state;
  const bool hoert = st == "listening";
  if (st == "transcribing") {
    _cap_dots(p, s, cap, tint, now);
  } else if (st == "loading") {
    _cap_loading(p, s, cap, tint, now);
  } else if (st == "done") {
    _cap_check(p, s, cap, tint, now);
  } else if (s.skin.schalter("aurora")) {
    _cap_aurora(p, s, cap, tint, hoert ? _display_level(s) : 0.0);
  } else if (!hoert) {
    _cap_waveform(p, s, inner, tint, 0.0, false);
  } else if (const QString text = QString::fromStdString(s.preview).trimmed();
             !text.isEmpty() && inner.width() > TEXT_AB_B) {
    const QRectF cluster(inner.left(), inner.top(), CLUSTER_B, inner.height());
    const double tx = cluster.right() + TEXT_ABSTAND;
    _cap_waveform(p, s, cluster, tint, _display_level(s), true);
    _cap_text(p, QRectF(tx, cap.top(), cap.right() - inset - tx, cap.height()), text);
  } else {
    _cap_waveform(p, s, inner, tint, _display_level(s), true);
  }
}

void _paint_capsule(QPainter& p, const Malsicht& s, int w) {
  const double now = s.zeit.jetzt();
  const QRectF cap(MX, MTOP, w - 2 * MX, s.skin.h - MTOP - MBOT);
  const double rad = cap.height() / 2;
  const QColor tint = _capsule_tint(s);

  const KapselAuftritt a = _capsule_anim(s, now);
  if (a.op <= UNSICHTBAR) return;

  p.save();
  p.setOpacity(std::clamp(a.op, 0.0, 1.0));
  p.translate(cap.center());
  p.scale(a.sc, a.sc);
  p.translate(-cap.center());

  koerper(p, s, cap, rad, tint, _display_level(s), now);

  p.save();
  p.setClipPath(rund(cap, rad), Qt::IntersectClip);
  _capsule_content(p, s, cap, tint, now);
  p.restore();

  _fortschritt(p, s, cap, _zustand_pur(s));
  p.restore();
}

}  // namespace quorvel::ui::pill
