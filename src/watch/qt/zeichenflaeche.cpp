#include "watch/qt/zeichenflaeche.h"

#include <QImage>
#include <QPixmap>

namespace quorvel::zeichenflaeche {

bool malbar(const QPaintDevice* geraet) noexcept {
  try {
    if (!geraet) return false;
    if (auto* bild = dynamic_cast<const QImage*>(geraet); bild && bild->isNull()) return false;
    if (auto* pixmap = dynamic_cast<const QPixmap*>(geraet); pixmap && pixmap->isNull()) return false;
    return geraet->width() > 0 && geraet->height() > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::zeichenflaeche
