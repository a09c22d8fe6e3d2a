#pragma once

#include <QString>

class QImage;

// A picture as the feedback dialog attaches it: a PNG data address, at most
// `BILD_BREITE_MAX` pixels wide.
namespace quorvel::fenster::zwischenablage_bild {

// A wider picture is scaled down to exactly this width, the height in
// proportion.
inline constexpr int BILD_BREITE_MAX = 1600;
// A longer Base64 text is dropped rather than cut.
inline constexpr qsizetype BASE64_MAX = 7500000;
inline constexpr char DATEN_PRAEFIX[] = "data:image/png;base64,";

// "data:image/png;base64,<Base64 of the PNG>", or the empty text for a null
// picture, a failed encoding or a text over `BASE64_MAX`. Never raises.
QString als_png_adresse(const QImage& bild) noexcept;

}  // namespace quorvel::fenster::zwischenablage_bild
