#pragma once

#include "files/konverter/arbeiter.h"
#include "files/konverter/bild/raster.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The converter's worker for images: one picture into JPEG, PNG, WebP, AVIF,
// ICO or PDF, or made smaller in the format that suits it; animations stay
// animated as GIF or WebP. The encoder settings and colour preparations are
// separate functions because the size search and the measured estimate
// encode with exactly the same settings; none keeps state.
namespace quorvel::konverter::bild {

using ziele::Qualitaet;

// The worker of the converter's table (see arbeiter::Arbeiter).
std::vector<texte::T> bild_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                                     const ziele::Faehigkeiten& f, const std::filesystem::path& tmp,
                                     const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch);

namespace detail {

inline constexpr int MAX_FRAMES = 600;
inline constexpr int ICO_GROESSEN[] = {16, 24, 32, 48, 64, 128, 256};

int JPG_Q(Qualitaet q);
int WEBP_Q(Qualitaet q);
int AVIF_Q(Qualitaet q);
std::optional<int> MAX_SEITE(Qualitaet q);
double PDF_DPI(Qualitaet q);

// The file's bytes in `fmt` ("jpg", "png", "webp", "avif") for a picture
// already in a mode the format holds; `qual` none or 0: the level's number.
// Empty `exif` or `icc` embed nothing.
std::string kodieren(const Raster& im, std::string_view fmt, std::optional<int> qual, Qualitaet q,
                     const std::string& exif, const std::string& icc, bool schnell = false);

Raster passender_modus(const Raster& im, std::string_view fmt);
Raster auf_weiss(const Raster& im);
// Deep grey as 8-bit grey, scaled rather than clipped; anything else as it is.
Raster acht_bit(const Raster& im);
// Fitted into 256 x 256 with Lanczos when a side is longer.
Raster fuer_ico(const Raster& im);
// The icon file of several sizes.
std::string ico(const Raster& im);

// A failure of the reading step as the image's own error, or nullopt when
// the converter's general mapping fits better (missing file, refused access,
// memory, the pixel limit, a full disk, anything unknown).
std::optional<fehler::KonverterFehler> lesefehler(const std::exception_ptr& exc);

// Writes the animated GIF or WebP of the source's frames into `tmp`.
void animiert(const std::filesystem::path& quelle, int bilder, std::string_view fmt, Qualitaet q,
              const ziele::Optionen& opt, std::optional<int> max_seite, const std::filesystem::path& tmp,
              const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch);

}  // namespace detail

// The measured estimate's sample (arbeiter::BildProbe).
std::optional<arbeiter::BildProbeErgebnis> bild_probe(const erkennung::Erkannt& e, const std::string& fmt, Qualitaet q,
                                                      const ziele::Optionen& opt, const fehler::Abbruch& abbruch);

}  // namespace quorvel::konverter::bild
