#include "app/fenster/zwischenablage_bild.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace quorvel::fenster::zwischenablage_bild {

QString als_png_adresse(const QImage& bild) noexcept {
  try {
    if (bild.isNull()) return {};
    const QImage passend = bild.width() > BILD_BREITE_MAX
                               ? bild.scaledToWidth(BILD_BREITE_MAX, Qt::SmoothTransformation)
                               : bild;
    QByteArray png;
    QBuffer puffer(&png);
    if (!puffer.open(QIODevice::WriteOnly) || !passend.save(&puffer, "PNG")) return {};
    const QByteArray text = png.toBase64();
    if (text.size() > BASE64_MAX) return {};
    return QString::fromLatin1(DATEN_PRAEFIX) + QString::fromLatin1(text);
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::fenster::zwischenablage_bild
