#include "ui/widgets/tray_icon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include <array>

#include "core/paths.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui::tray {

namespace {

constexpr int SEITE = 64;
constexpr double BALKEN_BREITE = 6.0;
constexpr double LUECKE = 3.2;
constexpr double MITTE_Y = 32.0;

struct Balken {
  double halbe_hoehe;
  const char* farbe;
  const char* farbe_live;
};

constexpr std::array<Balken, 5> BALKEN{{
    {10, "#22d3ee", "#ffffff"},
    {19, "#38bdf8", "#f7fafe"},
    {28, "#6366f1", "#eef4fb"},
    {16, "#8b5cf6", "#e5eefa"},
    {8, "#a855f7", "#dce8f8"},
}};

}  // namespace

QIcon make_icon(const std::optional<QString>& color) {
  const bool live = paths::ist_livemodus();
  QPixmap bild(SEITE, SEITE);
  if (!zeichenflaeche::malbar(&bild)) return {};
  bild.fill(Qt::transparent);

  QPainter maler(&bild);
  maler.setRenderHint(QPainter::Antialiasing, true);
  maler.setPen(Qt::NoPen);
  maler.setBrush(QColor("#10131f"));
  maler.drawEllipse(QRectF(2, 2, 60, 60));
  if (live) {
    QPen ring{QColor("#8ea2bc")};
    ring.setWidthF(2.4);
    maler.setPen(ring);
    maler.setBrush(Qt::NoBrush);
    maler.drawEllipse(QRectF(3.2, 3.2, 57.6, 57.6));
    maler.setPen(Qt::NoPen);
  }

  const bool eigene = color && !color->isEmpty();
  const double reihe = BALKEN.size() * BALKEN_BREITE + (BALKEN.size() - 1) * LUECKE;
  const double x0 = (SEITE - reihe) / 2;
  for (std::size_t i = 0; i < BALKEN.size(); ++i) {
    const Balken& b = BALKEN[i];
    maler.setBrush(eigene ? QColor(*color) : QColor(live ? b.farbe_live : b.farbe));
    const QRectF rechteck(x0 + static_cast<double>(i) * (BALKEN_BREITE + LUECKE), MITTE_Y - b.halbe_hoehe, BALKEN_BREITE,
                          2 * b.halbe_hoehe);
    maler.drawRoundedRect(rechteck, BALKEN_BREITE / 2, BALKEN_BREITE / 2);
  }
  maler.end();
  return QIcon(bild);
}

}  // namespace quorvel::ui::tray
