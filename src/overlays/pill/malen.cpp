#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "overlays/pill/drawers/karte.h"
#include "overlays/pill/drawers/zeichner.h"
#include "overlays/pill/farbe.h"
#include "overlays/pill/fortschritt.h"
#include "overlays/pill/kapsel.h"
#include "overlays/pill/konstanten.h"
#include "overlays/pill/malsicht.h"
#include "overlays/pill/pill.h"
#include "overlays/pill/zustandsfarben.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui::pill {
namespace {

// Narrower bodies leave no room for a readable line beside the drawing.
constexpr double VORSCHAU_MIN_BREITE = 200.0;

void vorschau(QPainter& p, const QString& text, const QRectF& r) {
  const QFont schrift(QStringLiteral("Segoe UI Variable"), 8);
  p.setFont(schrift);
  // Elided at the start: the newest words are the ones worth seeing.
  const int breite = static_cast<int>(r.width() - 24);
  const QString zeile = QFontMetrics(schrift).elidedText(text, Qt::ElideLeft, breite);
  p.setPen(_al(WHITE, 170));
  p.drawText(QRectF(r.left() + 12, r.bottom() - 16, r.width() - 24, 13), Qt::AlignVCenter | Qt::AlignLeft, zeile);
}

}  // namespace

void Pill::paintEvent(QPaintEvent*) { _male(this); }

void Pill::_male(QPaintDevice* geraet) {
  if (!zeichenflaeche::malbar(geraet)) return;
  QPainter p(geraet);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (_state == "fehler") {
    _paint_fehler(p);
    return;
  }
  const Malsicht s = _malsicht();
  if (_skin.mode == "capsule") {
    _paint_capsule(p, s, width());
    return;
  }
  const skins::Skin& sk = _malskin(s);
  const Drawerfarben farben = _colors(s);
  const QRectF r = _card(p, s, width(), sk.h);

  p.save();
  const double rad = std::min(16.0, r.height() / 3);
  QPainterPath koerper;
  koerper.addRoundedRect(r, rad, rad);
  p.setClipPath(koerper);
  if (const Zeichner zeichner = zeichner_fuer(sk.mode)) zeichner(p, s, r, farben.c1, farben.c2, farben.cc);
  p.restore();

  if (_fortschritt(p, s, r, _zustand_pur(s))) return;
  const QString text = QString::fromStdString(_preview).trimmed();
  if (!text.isEmpty() && r.width() >= VORSCHAU_MIN_BREITE && !sk.schalter("textless")) vorschau(p, text, r);
}

}  // namespace quorvel::ui::pill
