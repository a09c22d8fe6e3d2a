#pragma once

#include "files/tonwerk/ocr_bild.h"

#include <cstdint>
#include <vector>

namespace quorvel::tonwerk::ocr {

// An 8-bit grey picture, row by row.
struct Grau {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> px;
};

// Bilinear resize and rotation about the centre (positive: counter-clockwise
// on screen), the frame kept and uncovered corners 0.
Grau grau_skaliert(const Grau& g, int breite, int hoehe);
Grau grau_gedreht(const Grau& g, double grad);
// The sum over the rows of the square of each row's sum.
double profil_wert(const Grau& g);

// The tilt of the text lines in degrees (a multiple of 0.5 in -10..10, 0.0
// when no trial angle raises the profile by 3 %): the page turned
// counter-clockwise by it stands level.
double schiefe_schaetzen(const Karte& karte, double schwelle = BINAER_SCHWELLE);

}  // namespace quorvel::tonwerk::ocr
