#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/zeiger.h"

// The mouse pointer painted into a frame: a shape converted once into what
// lies over the screen (colour, coverage, bits to flip), then blended into
// the BGRA picture with the edges clipped.
namespace quorvel::bild_aufnahme {

// Der Mauszeiger, fertig zum Aufmalen.
struct ZeigerBild {
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint16_t> deck;                // hoehe x breite x 3, B G R
  std::vector<std::uint16_t> alpha;               // hoehe x breite, 255: only `deck`
  std::optional<std::vector<std::uint8_t>> xr;    // hoehe x breite x 3; none when nothing flips
};

// A BGRA picture, top row first, changed in place.
struct Flaeche {
  std::uint8_t* daten = nullptr;
  int breite = 0;
  int hoehe = 0;
  int schritt = 0;  // bytes per row
};

// Null for a shape of another type, and for one too short for its sizes
// (then logged as "Mauszeiger nicht lesbar").
std::shared_ptr<const ZeigerBild> zeiger_bild(const bild_aufnahme_daza::ZeigerFormDaten& form);

// Top-left corner at (x, y), anywhere; false and nothing changed when no
// part lies in the picture. The fourth byte of each pixel stays.
bool zeichne_zeiger(Flaeche& bild, const ZeigerBild& zeiger, int x, int y);

}  // namespace quorvel::bild_aufnahme
