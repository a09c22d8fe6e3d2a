#include "files/konverter/bild/exif.h"
#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/bild/umwandeln.h"
#include "files/konverter/bild/zielgroesse.h"
#include "files/konverter/messen.h"

#include <cstring>

namespace quorvel::konverter::bild {
namespace {

Raster ausschnitt(const Raster& im, const messen::Fenster& f) {
  Raster r(im.modus, f.breite, f.hoehe);
  r.palette = im.palette;
  const auto bpp = static_cast<std::size_t>(bytes_pro_pixel(im.modus));
  for (int y = 0; y < f.hoehe; ++y) std::memcpy(r.px(0, y), im.px(f.x0, f.y0 + y), static_cast<std::size_t>(f.breite) * bpp);
  return r;
}

}  // namespace

// The estimate encodes what the conversion would, but only a centre window
// of about a megapixel, and scales the bytes up.
std::optional<arbeiter::BildProbeErgebnis> bild_probe(const erkennung::Erkannt& e, const std::string& fmt, Qualitaet q,
                                                      const ziele::Optionen& opt, const fehler::Abbruch& abbruch) {
  using namespace detail;
  if (bilder_zaehlen(e.pfad) > 1 && (fmt == "gif" || fmt == "webp")) return std::nullopt;
  Raster roh = lesen(e.pfad);
  abbruch.pruefen();
  Raster im = verkleinern(aufgerichtet(roh, orientierung(roh.exif)), MAX_SEITE(q), opt.max_breite);
  abbruch.pruefen();
  if (fmt == "ico") return arbeiter::BildProbeErgebnis{static_cast<double>(ico(passender_modus(fuer_ico(im), "ico")).size()), 1.05};
  const messen::Fenster f = messen::probe_fenster(im.breite, im.hoehe);
  if (f.faktor != 1.0) im = ausschnitt(im, f);
  im = passender_modus(im, fmt);
  abbruch.pruefen();
  std::string daten;
  if (fmt == "pdf") {
    daten = pdf_schreiben(im, PDF_DPI(q), JPG_Q(q));
  } else if (fmt == "gif") {
    daten = gif_schreiben(konvertiert(im, hat_alpha(im) ? Modus::RGBA : Modus::RGB));
  } else {
    daten = kodieren(im, fmt, std::nullopt, q, {}, {});
    if (fmt == "png") daten = png_kleiner(im, daten, q);
  }
  return arbeiter::BildProbeErgebnis{static_cast<double>(daten.size()) * f.faktor, 1.35};
}

}  // namespace quorvel::konverter::bild
