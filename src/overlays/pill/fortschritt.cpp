#include "overlays/pill/fortschritt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

#include "overlays/pill/farbe.h"

namespace quorvel::ui::pill {
namespace {

double smoothstep(double w) {
  w = std::clamp(w, 0.0, 1.0);
  return w * w * (3 - 2 * w);
}

double anteil_von(const std::pair<int, int>& progress) {
  return std::clamp(static_cast<double>(progress.first) / progress.second, 0.0, 1.0);
}

void rund(QPainter& p, const QRectF& r) { p.drawRoundedRect(r, r.height() / 2, r.height() / 2); }

}  // namespace

double einblende_dauer_s(double eingestellt) {
  if (std::isnan(eingestellt)) return FORTSCHRITT_EINBLENDE_HOECHSTENS_S;
  return std::clamp(eingestellt, 0.0, FORTSCHRITT_EINBLENDE_HOECHSTENS_S);
}

std::optional<FortschrittGeometrie> fortschritt_geometrie(const QRectF& r) {
  if (r.width() < 24 || r.height() < 16) return std::nullopt;
  const double pad = std::max(5.0, std::min({12.0, 0.08 * r.width(), 0.16 * r.height()}));
  const QRectF spur(r.left() + pad, r.bottom() + FORTSCHRITT_ABSTAND + FORTSCHRITT_TRAEGER_PAD,
                    r.width() - 2 * pad, FORTSCHRITT_HOEHE);
  const double rand = FORTSCHRITT_TRAEGER_PAD;
  return FortschrittGeometrie{spur.adjusted(-rand, -rand, rand, rand), spur};
}

bool _fortschritt(QPainter& p, const Malsicht& s, const QRectF& r, const QColor& tint) {
  double anteil = 0.0;
  double ein = 0.0;
  if (!s.progress) {
    const std::optional<AusklangStand> stand = _ausklang_stand(s);
    if (!stand) return false;
    anteil = stand->anteil;
    ein = stand->ein;
  } else {
    if (s.progress->second <= 0) return false;
    anteil = anteil_von(*s.progress);
    ein = _fortschritt_einblende(s);
  }
  const std::optional<FortschrittGeometrie> geo = fortschritt_geometrie(r);
  if (!geo) return false;
  return _fortschritt_malen(p, s, geo->traeger, geo->spur, tint, anteil, ein);
}

double _fortschritt_einblende(const Malsicht& s) {
  if (s.progress_t0 == 0.0) return 1.0;
  const double dauer = einblende_dauer_s();
  if (dauer <= 0.0) return 1.0;
  const double x = (s.zeit.jetzt() - s.progress_t0) / dauer;
  if (x >= 1.0) return 1.0;
  if (x <= 0.0) return 0.0;
  return x * x * x * (x * (6 * x - 15) + 10);
}

bool _fortschritt_malen(QPainter& p, const Malsicht& s, const QRectF& traeger, const QRectF& spur,
                        const QColor& tint, double anteil, double ein) {
  const double th = spur.height();
  const double x0 = spur.left();
  const QColor light = _mix(tint, WHITE, 0.35);
  p.setPen(Qt::NoPen);
  p.setBrush(_al(BLACK, FORTSCHRITT_TRAEGER_A * ein));
  rund(p, traeger);
  p.setBrush(_al(tint, FORTSCHRITT_SPUR_A * ein));
  rund(p, spur);

  const QRectF fuellung(x0, spur.top(), std::max(th, spur.width() * anteil), th);
  QLinearGradient verlauf(QPointF(x0, 0), QPointF(fuellung.right(), 0));
  verlauf.setColorAt(0.0, _al(tint, 225 * ein));
  verlauf.setColorAt(1.0, _al(light, 255 * ein));
  p.setBrush(verlauf);
  rund(p, fuellung);

  _fortschritt_schimmer(p, s, fuellung, light, ein);
  _fortschritt_ansage(p, s, traeger, ein);
  return true;
}

void _fortschritt_schimmer(QPainter& p, const Malsicht& s, const QRectF& fuellung, const QColor& light,
                           double ein) {
  if (s.reduced_motion || fuellung.width() < 24) return;
  const double breite = std::max(16.0, 0.3 * fuellung.width());
  const double weg = fuellung.width() + 2 * breite;
  const double sx = fuellung.right() + breite - s.sweep * weg;
  QLinearGradient band(QPointF(sx - breite, 0), QPointF(sx, 0));
  band.setColorAt(0.0, _al(light, 0));
  band.setColorAt(0.5, _al(WHITE, 110 * ein));
  band.setColorAt(1.0, _al(light, 0));

  p.save();
  QPainterPath form;
  form.addRoundedRect(fuellung, fuellung.height() / 2, fuellung.height() / 2);
  p.setClipPath(form, Qt::IntersectClip);
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  p.drawRect(fuellung);
  p.restore();
}

void _fortschritt_ansage(QPainter& p, const Malsicht& s, const QRectF& traeger, double ein) {
  if (s.progress_note.empty()) return;
  const QRectF zeile(traeger.left(), traeger.bottom(), traeger.width(), FORTSCHRITT_HINWEIS_H);
  QFont schrift(QStringLiteral("Segoe UI Variable"));
  schrift.setPointSizeF(7);
  schrift.setWeight(QFont::DemiBold);
  p.setFont(schrift);
  p.setPen(_al(WHITE, 200 * ein));
  p.drawText(zeile, Qt::AlignCenter, QString::fromStdString(s.progress_note));
}

void _ausklang_merken(const Malsicht& s) {
  if (!s.progress || s.progress->second <= 0) {
    s.ausklang.reset();
    return;
  }
  s.ausklang = Pill::Ausklang{s.zeit.jetzt(), anteil_von(*s.progress), _fortschritt_einblende(s)};
}

std::optional<AusklangStand> _ausklang_stand(const Malsicht& s) {
  if (!s.ausklang || s.state != "done") return std::nullopt;
  const Pill::Ausklang a = *s.ausklang;
  const double dt = s.zeit.jetzt() - a.t0;
  const double fuell = Pill::AUSKLANG_FUELLEN_S;
  const double aus = Pill::AUSKLANG_AUS_S;
  if (dt >= fuell + aus) {
    s.ausklang.reset();
    return std::nullopt;
  }
  const double x = s.reduced_motion ? 1.0 : std::clamp(dt / fuell, 0.0, 1.0);
  const double anteil = a.von + (1 - a.von) * (1 - std::pow(1 - x, 3));
  double ein = a.ein0 + (1 - a.ein0) * smoothstep(dt / fuell);
  ein *= 1 - smoothstep((dt - fuell) / aus);
  return AusklangStand{anteil, ein};
}

double _premium_fortschritt(const Malsicht& s, double dauer) {
  if (s.reduced_motion || !(dauer > 0.0)) return 1.0;
  return smoothstep((s.zeit.jetzt() - s.state_t0) / dauer);
}

}  // namespace quorvel::ui::pill
