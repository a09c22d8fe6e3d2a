#pragma once

#include "files/konverter/bild/raster.h"
#include "files/konverter/fehler.h"
#include "files/konverter/fortschritt.h"
#include "files/konverter/ziele.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Making pictures small: the search for the best encoding within a wished
// size (quality bisection, then scaling; for PNG the unchanged picture, then
// 256 colours, then scaling), the lossless palette step for PNG, and fitting
// and scaling a picture. Everything in memory; no state.
namespace quorvel::konverter::bild::detail {

inline constexpr double PROBE_PIXEL = 1000000;
inline constexpr int MIN_Q = 40;
inline constexpr int MAX_Q = 98;
inline constexpr double ZEIT_BUDGET = 7.0;

struct Suchergebnis {
  std::string daten;
  bool wurde_verkleinert = false;
  bool wurden_farben_reduziert = false;
};

// What a search calls: the encoder and the monotonic clock. Tests put in a
// scripted encoder and a clock of their own.
struct Suchwerkzeug {
  std::function<std::string(const Raster& im, std::string_view fmt, std::optional<int> qual, ziele::Qualitaet q,
                            const std::string& exif, const std::string& icc, bool schnell)>
      kodieren;
  std::function<double()> uhr;
  std::function<std::string(const Raster& palette, int stufe, bool optimieren)> png;
};
Suchwerkzeug echtes_werkzeug();

Suchergebnis auf_zielgroesse(const Raster& im, std::string_view fmt, ziele::Qualitaet q, std::int64_t zielbytes,
                             const std::string& exif, const std::string& icc,
                             const ausfuehrung::Fortschritt& fortschritt, const fehler::Abbruch& abbruch,
                             const Suchwerkzeug& w = echtes_werkzeug());
Suchergebnis png_zielgroesse(const Raster& im, ziele::Qualitaet q, std::int64_t zielbytes, const std::string& exif,
                             const std::string& icc, const ausfuehrung::Fortschritt& fortschritt,
                             const fehler::Abbruch& abbruch, double start, const Suchwerkzeug& w = echtes_werkzeug());

// `daten` or a strictly shorter palette PNG with exactly the same pixels.
std::string png_kleiner(const Raster& im, const std::string& daten, ziele::Qualitaet q);
Raster palette(const Raster& im, bool genau);

struct Probe {
  Raster bild;
  double faktor;
};
// A box-filtered copy of about PROBE_PIXEL pixels, or the picture itself.
Probe probe(const Raster& im);
Raster verkleinern(const Raster& im, std::optional<int> max_seite, std::optional<int> max_breite);
Raster skaliert(const Raster& im, double faktor);

}  // namespace quorvel::konverter::bild::detail
