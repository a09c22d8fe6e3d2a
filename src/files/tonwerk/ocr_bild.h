#pragma once

#include "files/konverter/bild/raster.h"

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

// The OCR's image work around the text detector: the page upright on white,
// the detector's input tensor, and text boxes from its text map.
namespace quorvel::tonwerk::ocr {

inline constexpr int MAX_SEITE = 1536;
inline constexpr int MIN_SEITE = 960;
inline constexpr float MITTEL[3] = {0.485F, 0.456F, 0.406F};
inline constexpr float STREU[3] = {0.229F, 0.224F, 0.225F};
inline constexpr double BINAER_SCHWELLE = 0.3;
inline constexpr double KASTEN_SCHWELLE = 0.55;
inline constexpr double AUFWEITEN = 1.6;

// An upright RGB page: the EXIF orientation applied (a failure there keeps
// the picture as stored), transparency laid on white. Decoding errors pass.
konverter::bild::Raster bild_laden(const std::filesystem::path& pfad);
konverter::bild::Raster bild_laden(const konverter::bild::Raster& bild);

// The detector input 1×3×nh×nb, both sides multiples of 32, and the scale
// factors nb/width and nh/height.
struct DetEingabe {
  std::vector<float> daten;
  int nb = 0;
  int nh = 0;
  double fx = 1.0;
  double fy = 1.0;
};
DetEingabe vorbereiten_det(const konverter::bild::Raster& rgb);

// A probability per detector pixel, row by row.
struct Karte {
  int breite = 0;
  int hoehe = 0;
  std::vector<float> werte;
  float at(int x, int y) const { return werte[static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)]; }
};

// Page pixels, right and bottom exclusive.
struct Kasten {
  int links = 0, oben = 0, rechts = 0, unten = 0;
  double score = 0.0;
  bool operator==(const Kasten&) const = default;
};

std::vector<Kasten> finde_kaesten(const Karte& karte, double fx, double fy, std::pair<int, int> groesse,
                                  double schwelle = BINAER_SCHWELLE, double kasten_schwelle = KASTEN_SCHWELLE,
                                  double aufweiten = AUFWEITEN);

// Connected areas (4-neighbourhood) of the mask's values above 0 by row runs
// and union-find: labels 1..n numbered by their roots, 0 background.
std::pair<std::vector<std::int32_t>, int> beschrifte(const std::vector<float>& maske, int breite, int hoehe);

}  // namespace quorvel::tonwerk::ocr
