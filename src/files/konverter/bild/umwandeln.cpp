#include "files/konverter/bild/umwandeln.h"

#include "files/konverter/bild/bild.h"
#include "files/konverter/bild/exif.h"
#include "files/konverter/bild/lesen.h"
#include "files/konverter/bild/schreiben.h"
#include "files/konverter/bild/skalieren.h"
#include "files/konverter/bild/zielgroesse.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace quorvel::konverter::bild {
namespace fs = std::filesystem;
using fehler::KonverterFehler;
using texte::T;

namespace detail {

int JPG_Q(Qualitaet q) { return q == Qualitaet::BESTE ? 95 : q == Qualitaet::AUSGEWOGEN ? 85 : 70; }
int WEBP_Q(Qualitaet q) { return q == Qualitaet::BESTE ? 95 : q == Qualitaet::AUSGEWOGEN ? 82 : 68; }
int AVIF_Q(Qualitaet q) { return q == Qualitaet::BESTE ? 90 : q == Qualitaet::AUSGEWOGEN ? 68 : 50; }
std::optional<int> MAX_SEITE(Qualitaet q) { return q == Qualitaet::KLEINSTE ? std::optional<int>(2560) : std::nullopt; }
double PDF_DPI(Qualitaet q) { return q == Qualitaet::BESTE ? 200.0 : q == Qualitaet::AUSGEWOGEN ? 150.0 : 100.0; }

std::string kodieren(const Raster& im, std::string_view fmt, std::optional<int> qual, Qualitaet q,
                     const std::string& exif, const std::string& icc, bool schnell) {
  const bool eigene = qual && *qual != 0;
  if (fmt == "jpg") {
    JpegArt art;
    art.qualitaet = eigene ? *qual : JPG_Q(q);
    art.optimieren = !schnell;
    art.progressiv = !schnell;
    art.voll_farbe = q == Qualitaet::BESTE;
    return jpeg_schreiben(im, art, icc, exif);
  }
  if (fmt == "webp") return webp_schreiben(im, static_cast<float>(eigene ? *qual : WEBP_Q(q)), schnell ? 4 : 6, icc, exif);
  if (fmt == "avif") {
    const int tempo = schnell ? 8 : q == Qualitaet::KLEINSTE ? 5 : 6;
    return avif_schreiben(im, eigene ? *qual : AVIF_Q(q), tempo, icc, exif);
  }
  if (fmt == "png") return png_schreiben(im, schnell ? 3 : 9, !schnell, icc, exif);
  throw std::invalid_argument("kodieren: unknown format");
}

Raster auf_weiss(const Raster& im) {
  if (!hat_alpha(im)) return im;
  const Raster rgba = konvertiert(im, Modus::RGBA);
  Raster r(Modus::RGB, im.breite, im.hoehe);
  r.icc = im.icc;
  r.exif = im.exif;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgba.daten.data() + 4 * i;
    const int a = p[3];
    for (std::size_t k = 0; k < 3; ++k) {
      r.daten[3 * i + k] = static_cast<std::uint8_t>((p[k] * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return r;
}

Raster passender_modus(const Raster& im, std::string_view fmt) {
  const Modus alpha_oder_nicht = hat_alpha(im) ? Modus::RGBA : Modus::RGB;
  if (fmt == "jpg") {
    Raster r = auf_weiss(im);
    if (r.modus == Modus::RGB || r.modus == Modus::L || r.modus == Modus::CMYK) return r;
    return konvertiert(r, Modus::RGB);
  }
  if (fmt == "pdf") return konvertiert(auf_weiss(im), Modus::RGB);
  if (fmt == "webp" || fmt == "avif") return konvertiert(im, alpha_oder_nicht);
  if (fmt == "ico") return konvertiert(im, Modus::RGBA);
  if (fmt == "png") {
    switch (im.modus) {
      case Modus::EINS:
      case Modus::L:
      case Modus::LA:
      case Modus::P:
      case Modus::RGB:
      case Modus::RGBA:
      case Modus::I16:
      case Modus::I32: return im;
      default: return konvertiert(im, alpha_oder_nicht);
    }
  }
  return im;
}

namespace {

template <class V>
V wert(const std::uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each value through `f` into 8-bit grey, clipped to 0..255.
template <class V, class F>
Raster grau_abbilden(const Raster& im, F&& f) {
  Raster r(Modus::L, im.breite, im.hoehe);
  r.icc = im.icc;
  r.exif = im.exif;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = f(static_cast<double>(wert<V>(im.daten.data() + i * sizeof(V))));
    r.daten[i] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
  }
  return r;
}

template <class V>
std::pair<double, double> extreme(const Raster& im) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  const std::size_t n = static_cast<std::size_t>(im.breite) * static_cast<std::size_t>(im.hoehe);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(wert<V>(im.daten.data() + i * sizeof(V)));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

}  // namespace

Raster acht_bit(const Raster& im) {
  if (im.modus == Modus::I16) return grau_abbilden<std::uint16_t>(im, [](double v) { return v * 0.00390625; });
  if (im.modus == Modus::I32) {
    const auto [lo, hi] = extreme<std::int32_t>(im);
    if (lo >= 0 && hi <= 255) return grau_abbilden<std::int32_t>(im, [](double v) { return v; });
    const double teiler = hi <= 65535 ? 256.0 : hi / 255.0;
    return grau_abbilden<std::int32_t>(im, [teiler](double v) { return v * (1.0 / teiler); });
  }
  if (im.modus == Modus::F) {
    const auto [lo, hi] = extreme<float>(im);
    if (lo >= 0 && hi <= 255) return grau_abbilden<float>(im, [](double v) { return v; });
    const double spanne = hi - lo == 0 ? 1.0 : hi - lo;
    return grau_abbilden<float>(im, [lo = lo, spanne](double v) { return (v - lo) * (255.0 / spanne); });
  }
  return im;
}

Raster fuer_ico(const Raster& im) {
  const int laenger = std::max(im.breite, im.hoehe);
  if (laenger <= 256) return im;
  const double f = 256.0 / laenger;
  return skaliert_auf(im, std::max(1, static_cast<int>(std::lround(im.breite * f))),
                      std::max(1, static_cast<int>(std::lround(im.hoehe * f))), Filter::LANCZOS);
}

std::string ico(const Raster& im_in) {
  const Raster im = konvertiert(fuer_ico(im_in), Modus::RGBA);
  const int seite = std::max({im.breite, im.hoehe, 16});
  Raster leinwand(Modus::RGBA, seite, seite);
  einsetzen(leinwand, im, (seite - im.breite) / 2, (seite - im.hoehe) / 2);
  std::vector<int> groessen;
  for (int g : ICO_GROESSEN) {
    if (g <= seite) groessen.push_back(g);
  }
  return ico_schreiben(leinwand, groessen);
}

std::optional<KonverterFehler> lesefehler(const std::exception_ptr& exc) {
  const auto satz = [&](const char* key, const char* deutsch, const char* code, std::string technisch) {
    return std::optional<KonverterFehler>(KonverterFehler(T(key, deutsch), std::move(technisch), code, exc));
  };
  const auto defekt = [&](std::string technisch) {
    return satz("konv.m.bildDefekt",
                "Das Bild ist beschädigt, ein Teil der Bilddaten lässt sich nicht lesen. Versuche, das Bild neu zu "
                "speichern oder erneut zu laden.",
                "K-BILD-DEFEKT", std::move(technisch));
  };
  try {
    std::rethrow_exception(exc);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const fehler::BildZuGross&) {
    return std::nullopt;
  } catch (const std::system_error& e) {
    const int nr = e.code().value();
    const bool posix = e.code().category() == std::generic_category() || e.code().category() == std::system_category();
    if (posix && (nr == ENOENT || nr == EACCES || nr == EPERM || nr == ENOMEM || nr == ENOSPC)) return std::nullopt;
    // The message of a file error holds its path: the log gets the code.
    return defekt(std::string("system_error: ") + e.code().category().name() + " " + std::to_string(nr));
  } catch (const BildAbgeschnitten& e) {
    return satz("konv.m.bildAbgeschnitten",
                "Das Bild ist unvollständig, die Datei wurde wohl beim Herunterladen oder Kopieren abgebrochen. Lade "
                "sie noch einmal herunter.",
                "K-BILD-ABGESCHNITTEN", std::string("BildAbgeschnitten: ") + e.what());
  } catch (const fehler::BildUnlesbar& e) {
    return satz("konv.m.bildKeinBild",
                "Diese Datei ist kein lesbares Bild, obwohl sie wie eines aussieht. Vielleicht ist sie beschädigt.",
                "K-DATEI-DEFEKT", std::string("BildUnlesbar: ") + e.what());
  } catch (const BildDefekt& e) {
    return defekt(std::string("BildDefekt: ") + e.what());
  } catch (...) {
    return std::nullopt;
  }
}

void animiert(const fs::path& quelle, int bilder, std::string_view fmt, Qualitaet q, const ziele::Optionen& opt,
              std::optional<int> max_seite, const fs::path& tmp, const ausfuehrung::Fortschritt& fortschritt,
              const fehler::Abbruch& abbruch) {
  const int n = std::max(1, bilder);
  if (n > MAX_FRAMES) {
    throw KonverterFehler(T("konv.m.animationZuViele", "Die Animation hat zu viele Bilder für diese Umwandlung."), "",
                          "K-ZU-GROSS");
  }
  std::unique_ptr<AnimationSchreiber> aus;
  int i = 0;
  bilder_lesen(quelle, [&](Raster&& bild, int schleifen) {
    abbruch.pruefen();
    if (i >= MAX_FRAMES) {
      throw KonverterFehler(T("konv.m.animationZuViele", "Die Animation hat zu viele Bilder für diese Umwandlung."),
                            "", "K-ZU-GROSS");
    }
    if (!aus) {
      aus = fmt == "gif" ? gif_animation(tmp, schleifen)
                         : webp_animation(tmp, schleifen, static_cast<float>(WEBP_Q(q)), 4);
    }
    const int dauer = bild.dauer_ms > 0 ? bild.dauer_ms : 100;
    const Raster r = verkleinern(konvertiert(bild, Modus::RGBA), max_seite, opt.max_breite);
    aus->bild(r, dauer);
    ++i;
    if (fortschritt) fortschritt.wert(0.05 + 0.7 * i / n);
  });
  if (!aus) throw BildDefekt("animation without frames");
  aus->ende();
  if (fortschritt) fortschritt.wert(0.95);
}

}  // namespace detail

namespace {

using namespace detail;

void melden(const ausfuehrung::Fortschritt& f, double w) {
  if (f) f.wert(w);
}

struct Gelesen {
  Raster im;
  std::string exif;
  std::string icc;
  bool fertig = false;  // the animation is written
};

Gelesen lesen_schritt(const erkennung::Erkannt& e, const std::string& fmt, Qualitaet q, const ziele::Optionen& opt,
                      std::optional<int> max_seite, const fs::path& tmp, const ausfuehrung::Fortschritt& fortschritt,
                      const fehler::Abbruch& abbruch, std::vector<T>& hinweise) {
  const int bilder = bilder_zaehlen(e.pfad);
  const bool anim = bilder > 1 && (fmt == "gif" || fmt == "webp");
  if (bilder > 1 && !anim) {
    hinweise.push_back(T("konv.h.animiert", "Das Bild ist animiert, übernommen wurde nur das erste Bild."));
  }
  Gelesen g;
  if (anim) {
    animiert(e.pfad, bilder, fmt, q, opt, max_seite, tmp, fortschritt, abbruch);
    g.fertig = true;
    return g;
  }
  Raster roh = lesen(e.pfad);
  abbruch.pruefen();
  g.icc = roh.icc;
  const int o = orientierung(roh.exif);
  if (opt.metadaten_behalten && !roh.exif.empty() && (fmt == "jpg" || fmt == "webp" || fmt == "png" || fmt == "avif")) {
    g.exif = ohne_orientierung(roh.exif);
  }
  g.im = aufgerichtet(roh, o);
  g.im.exif.clear();
  return g;
}

}  // namespace

std::vector<T> bild_umwandeln(const erkennung::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt,
                              const ziele::Faehigkeiten& f, const fs::path& tmp,
                              const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch) {
  const Qualitaet q = ziele::wirksame_qualitaet(ziel, opt);
  const std::string fmt = ziel.id == "klein" ? ziele::kleiner_ziel(e, f).format : ziel.id;
  const std::optional<int> max_seite = MAX_SEITE(q);
  std::optional<std::int64_t> zielbytes;
  if (ziele::zielgroesse_gesetzt(opt)) zielbytes = static_cast<std::int64_t>(*opt.zielgroesse_mb * 1000000.0);
  melden(fortschritt, 0.02);
  std::vector<T> hinweise;
  Gelesen g;
  try {
    g = lesen_schritt(e, fmt, q, opt, max_seite, tmp, fortschritt, abbruch, hinweise);
  } catch (const fehler::KonverterAbbruch&) {
    throw;
  } catch (const KonverterFehler&) {
    throw;
  } catch (...) {
    if (auto k = lesefehler(std::current_exception())) throw *k;
    throw;
  }
  if (g.fertig) return hinweise;
  melden(fortschritt, 0.15);
  abbruch.pruefen();
  Raster im = std::move(g.im);
  if (fmt != "png") im = acht_bit(im);
  const int b0 = im.breite, h0 = im.hoehe;
  if (fmt == "ico") im = fuer_ico(im);
  im = verkleinern(im, max_seite, opt.max_breite);
  if (max_seite && std::max(b0, h0) > *max_seite && fmt != "ico") {
    hinweise.push_back(T("konv.h.kleinsteVerkleinert",
                         "Bei „Kleinste Datei“ wurde das Bild auf höchstens {max} Pixel Kantenlänge verkleinert ({b} x "
                         "{h} statt {b0} x {h0}). Für die volle Auflösung eine andere Stufe wählen.",
                         {{"max", static_cast<std::int64_t>(*max_seite)},
                          {"b", static_cast<std::int64_t>(im.breite)},
                          {"h", static_cast<std::int64_t>(im.hoehe)},
                          {"b0", static_cast<std::int64_t>(b0)},
                          {"h0", static_cast<std::int64_t>(h0)}}));
  }
  im = passender_modus(im, fmt);
  if (fmt == "ico") {
    datei_schreiben(tmp, ico(im));
    melden(fortschritt, 0.95);
    return hinweise;
  }
  if (fmt == "pdf") {
    datei_schreiben(tmp, pdf_schreiben(im, PDF_DPI(q), JPG_Q(q)));
    melden(fortschritt, 0.95);
    return hinweise;
  }
  if (fmt == "gif") {
    datei_schreiben(tmp, gif_schreiben(konvertiert(im, hat_alpha(im) ? Modus::RGBA : Modus::RGB)));
    melden(fortschritt, 0.95);
    return hinweise;
  }
  std::string daten;
  if (zielbytes) {
    const Suchergebnis s = auf_zielgroesse(im, fmt, q, *zielbytes, g.exif, g.icc, fortschritt, abbruch);
    daten = s.daten;
    if (s.wurde_verkleinert) hinweise.push_back(T("konv.h.verkleinert", "Das Bild wurde dafür etwas verkleinert."));
    if (s.wurden_farben_reduziert) {
      hinweise.push_back(T("konv.h.farbenReduziert", "Dafür wurden die Farben auf höchstens 256 verringert."));
    }
    if (static_cast<std::int64_t>(daten.size()) > *zielbytes) {
      hinweise.push_back(
          T("konv.h.bildZuGross", "Auch bei niedrigster Qualität bleibt das Bild größer als gewünscht."));
    }
  } else {
    daten = kodieren(im, fmt, std::nullopt, q, g.exif, g.icc);
    if (fmt == "png") daten = png_kleiner(im, daten, q);
  }
  melden(fortschritt, 0.9);
  datei_schreiben(tmp, daten);
  return hinweise;
}

}  // namespace quorvel::konverter::bild
