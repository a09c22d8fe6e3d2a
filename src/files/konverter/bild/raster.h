#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A decoded picture in memory: its colour mode, its pixels and what the file
// carried with it (ICC profile, EXIF block, a frame's duration). The plain
// conversions between modes live here; what the converter does with a
// picture lives in its own files beside this one.
namespace quorvel::konverter::bild {

enum class Modus {
  EINS,  // 1 bit, kept as one byte of 0 or 255 a pixel
  L,     // 8-bit grey
  LA,    // grey and alpha
  P,     // index into `palette`, whose entries may be transparent
  RGB,
  RGBA,  // alpha not premultiplied
  CMYK,
  I16,  // unsigned 16-bit grey, machine byte order
  I32,  // signed 32-bit grey
  F     // 32-bit float grey
};

const char* name(Modus m);
int bytes_pro_pixel(Modus m);

// Data that does not decode as the image it claims to be.
class BildDefekt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The image data ends before the picture is complete.
class BildAbgeschnitten : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Raster {
  Raster() = default;
  Raster(Modus m, int b, int h);

  Modus modus = Modus::RGB;
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> daten;  // row by row, no padding
  std::vector<std::array<std::uint8_t, 4>> palette;  // RGBA; alpha below 255 is a transparency entry
  std::string icc;   // embedded colour profile, empty when none
  std::string exif;  // EXIF as a TIFF block (no "Exif\0\0" header), empty when none
  int dauer_ms = 0;  // a frame's duration; 0 when the file gives none

  std::size_t zeile() const { return static_cast<std::size_t>(breite) * static_cast<std::size_t>(bytes_pro_pixel(modus)); }
  std::uint8_t* px(int x, int y) { return daten.data() + static_cast<std::size_t>(y) * zeile() + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes_pro_pixel(modus)); }
  const std::uint8_t* px(int x, int y) const { return const_cast<Raster*>(this)->px(x, y); }
};

// RGBA, LA, or a palette with a transparent entry.
bool hat_alpha(const Raster& im);

// The plain conversion without colour management: deep grey is clipped,
// CMYK becomes RGB by 255 - min(255, c + k), grey is the ITU-R 601 luma.
// Keeps profile, EXIF and duration.
Raster konvertiert(const Raster& im, Modus ziel);

// The picture turned upright by an EXIF orientation value (1 to 8; any
// other value leaves it as it is).
Raster aufgerichtet(const Raster& im, int orientierung);

// Pixels within the rectangle of `teil` at (x, y) replaced by it (no
// blending); both pictures in the same mode.
void einsetzen(Raster& ziel, const Raster& teil, int x, int y);

}  // namespace quorvel::konverter::bild
