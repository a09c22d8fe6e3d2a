#include "files/konverter/bild/zielgroesse.h"

#include "files/konverter/bild/palette.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/bild/skalieren.h"
#include "files/konverter/bild/umwandeln.h"
#include "files/konverter/fortschritt.h"

#include <algorithm>
#include <cmath>

namespace quorvel::konverter::bild::detail {
namespace {

using ziele::Qualitaet;

int seite(double s, double f) { return std::max(1, static_cast<int>(std::trunc(s * f))); }
double pixel(const Raster& im) { return static_cast<double>(im.breite) * static_cast<double>(im.hoehe); }
bool gross(const Raster& im) { return pixel(im) > 2000000; }
void melden(const ausfuehrung::Fortschritt& f, double w) {
  if (f) f.wert(w);
}
double laenge(const std::string& d) { return static_cast<double>(d.size()); }

}  // namespace

Suchwerkzeug echtes_werkzeug() {
  return {[](const Raster& im, std::string_view fmt, std::optional<int> qual, Qualitaet q, const std::string& exif,
             const std::string& icc, bool schnell) { return kodieren(im, fmt, qual, q, exif, icc, schnell); },
          ausfuehrung::monoton,
          [](const Raster& p, int stufe, bool optimieren) { return png_schreiben(p, stufe, optimieren); }};
}

Probe probe(const Raster& im) {
  const double f = std::sqrt(PROBE_PIXEL / pixel(im));
  if (f >= 1.0) return {im, 1.0};
  return {skaliert_auf(im, seite(im.breite, f), seite(im.hoehe, f), Filter::BOX), f};
}

Raster skaliert(const Raster& im, double faktor) {
  return skaliert_auf(im, seite(im.breite, faktor), seite(im.hoehe, faktor), Filter::LANCZOS);
}

Raster verkleinern(const Raster& im, std::optional<int> max_seite, std::optional<int> max_breite) {
  double faktor = 1.0;
  const int laenger = std::max(im.breite, im.hoehe);
  if (max_seite && *max_seite != 0 && laenger > *max_seite) faktor = std::min(faktor, static_cast<double>(*max_seite) / laenger);
  if (max_breite && *max_breite > 0 && im.breite > *max_breite) {
    faktor = std::min(faktor, static_cast<double>(*max_breite) / im.breite);
  }
  if (faktor < 1.0) return skaliert(im, faktor);
  return im;
}

Raster palette(const Raster& im, bool genau) {
  const Raster& quelle = im;
  const bool alpha = quelle.modus == Modus::RGBA || (quelle.modus != Modus::RGB && hat_alpha(quelle));
  return quantisiert(quelle, 256, alpha ? Quantisierer::OKTALBAUM : Quantisierer::MEDIAN_CUT, genau);
}

std::string png_kleiner(const Raster& im, const std::string& daten, Qualitaet q) {
  if (q != Qualitaet::KLEINSTE || (im.modus != Modus::RGB && im.modus != Modus::RGBA)) return daten;
  try {
    if (!farben_zaehlen(im, 256)) return daten;
    const Raster p =
        quantisiert(im, 256, im.modus == Modus::RGBA ? Quantisierer::OKTALBAUM : Quantisierer::MEDIAN_CUT, false);
    if (konvertiert(p, im.modus).daten != im.daten) return daten;
    std::string neu = png_schreiben(p, 9, true);
    return neu.size() < daten.size() ? neu : daten;
  } catch (...) {
    return daten;  // the plain encoding stands
  }
}

Suchergebnis auf_zielgroesse(const Raster& im_in, std::string_view fmt, Qualitaet q, std::int64_t zielbytes_i,
                             const std::string& exif, const std::string& icc,
                             const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                             const Suchwerkzeug& w) {
  const double start = w.uhr();
  if (fmt == "png") return png_zielgroesse(im_in, q, zielbytes_i, exif, icc, fortschritt, abbruch, start, w);
  const auto zielbytes = static_cast<double>(zielbytes_i);
  Raster im = im_in;
  bool verkleinert = false;
  bool schnell = gross(im);
  if (pixel(im) > 1500000) {
    abbruch.pruefen();
    const Probe p = probe(im);
    const double geschaetzt = laenge(w.kodieren(p.bild, fmt, MIN_Q, q, {}, {}, true)) / (p.faktor * p.faktor);
    if (geschaetzt > 1.5 * zielbytes) {
      im = skaliert(im, std::min(0.95, std::max(0.05, std::sqrt(zielbytes / geschaetzt) * 1.3)));
      verkleinert = true;
      schnell = gross(im);
    }
  }
  std::string daten;
  for (int runde = 0; runde < 6; ++runde) {
    abbruch.pruefen();
    daten = w.kodieren(im, fmt, MIN_Q, q, exif, icc, schnell);
    melden(fortschritt, std::min(0.85, 0.2 + 0.1 * runde));
    if (laenge(daten) <= zielbytes) {
      int lo = MIN_Q + 1, hi = MAX_Q;
      std::string beste = std::move(daten);
      while (lo <= hi && w.uhr() - start < ZEIT_BUDGET) {
        abbruch.pruefen();
        const int mitte = (lo + hi) / 2;
        std::string d = w.kodieren(im, fmt, mitte, q, exif, icc, schnell);
        if (laenge(d) <= zielbytes) {
          beste = std::move(d);
          lo = mitte + 1;
        } else {
          hi = mitte - 1;
        }
      }
      return {std::move(beste), verkleinert, false};
    }
    if (std::min(im.breite, im.hoehe) < 32 || w.uhr() - start > ZEIT_BUDGET) break;
    im = skaliert(im, std::min(0.95, std::max(0.1, std::sqrt(zielbytes / laenge(daten)) * 0.9)));
    verkleinert = true;
    schnell = gross(im);
  }
  return {std::move(daten), verkleinert, false};
}

Suchergebnis png_zielgroesse(const Raster& im_in, Qualitaet q, std::int64_t zielbytes_i, const std::string& exif,
                             const std::string& icc, const ausfuehrung::Fortschritt& fortschritt,
                             const fehler::Abbruch& abbruch, double start, const Suchwerkzeug& w) {
  const auto zielbytes = static_cast<double>(zielbytes_i);
  Raster im = im_in;
  bool verkleinert = false;
  if (pixel(im) > 1500000) {
    abbruch.pruefen();
    const Probe p = probe(im);
    const double geschaetzt = laenge(w.png(palette(p.bild, false), 3, false)) / (p.faktor * p.faktor);
    if (geschaetzt > 1.3 * zielbytes) {
      im = skaliert(im, std::min(0.95, std::max(0.05, std::sqrt(zielbytes / geschaetzt) * 1.1)));
      verkleinert = true;
    }
  }
  std::string daten;
  for (int runde = 0; runde < 6; ++runde) {
    abbruch.pruefen();
    const double px = pixel(im);
    if (px < 4000000) {
      daten = w.kodieren(im, "png", std::nullopt, q, exif, icc, px > 1500000);
      melden(fortschritt, std::min(0.85, 0.2 + 0.1 * runde));
      if (laenge(daten) <= zielbytes) {
        if (px <= 1500000) daten = png_kleiner(im, daten, Qualitaet::KLEINSTE);
        return {std::move(daten), verkleinert, false};
      }
    }
    daten = w.png(palette(im, px < 2000000), px > 1500000 ? 3 : 9, px < 1500000);
    melden(fortschritt, std::min(0.85, 0.25 + 0.1 * runde));
    if (laenge(daten) <= zielbytes) return {std::move(daten), verkleinert, true};
    if (std::min(im.breite, im.hoehe) < 32 || w.uhr() - start > ZEIT_BUDGET) break;
    im = skaliert(im, std::min(0.95, std::max(0.1, std::sqrt(zielbytes / laenge(daten)) * 0.92)));
    verkleinert = true;
  }
  return {std::move(daten), verkleinert, true};
}

}  // namespace quorvel::konverter::bild::detail
