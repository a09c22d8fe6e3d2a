#pragma once

#include "files/konverter/bild/raster.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The encoders on the image libraries (libjpeg-turbo, libpng, libwebp with
// its muxer, libavif, giflib) and our own ICO and one-page PDF writers. Each
// takes a picture already in a mode its format holds and answers the file's
// bytes; the animation writers take frames one at a time.
namespace quorvel::konverter::bild {

struct JpegArt {
  int qualitaet = 85;
  bool optimieren = true;   // Huffman tables fitted to the picture
  bool progressiv = true;
  bool voll_farbe = false;  // 4:4:4 instead of 4:2:0
};
// L, RGB or CMYK.
std::string jpeg_schreiben(const Raster& im, const JpegArt& art, const std::string& icc = {}, const std::string& exif = {});

// EINS, L, LA, P, RGB, RGBA, I16 (16-bit grey) or I32 (as 16-bit grey, clipped).
std::string png_schreiben(const Raster& im, int stufe, bool optimieren, const std::string& icc = {},
                          const std::string& exif = {});

// Lossy; RGB or RGBA. `methode` is the encoder effort, 0 to 6.
std::string webp_schreiben(const Raster& im, float qualitaet, int methode, const std::string& icc = {},
                           const std::string& exif = {});

// RGB or RGBA; `qualitaet` 0 to 100 becomes the quantizers the way later
// libavif versions map their quality; `tempo` 0 (slowest) to 10.
std::string avif_schreiben(const Raster& im, int qualitaet, int tempo, const std::string& icc = {},
                           const std::string& exif = {});
// The quantizer (0 best to 63) of a quality.
int avif_quantisierer(int qualitaet);

// An icon of several square sizes, each resampled from the RGBA canvas and
// stored as PNG.
std::string ico_schreiben(const Raster& leinwand, const std::vector<int>& groessen);

// One PDF page of the RGB picture at `dpi`, the picture stored as JPEG.
std::string pdf_schreiben(const Raster& rgb, double dpi, int jpg_qualitaet);

// An animation written frame by frame into a file: GIF (each frame its own
// palette, disposal 2) or WebP (lossy, assembled at the end). Frames are RGBA
// of one size; `schleifen` 0 loops endlessly.
class AnimationSchreiber {
 public:
  virtual ~AnimationSchreiber() = default;
  virtual void bild(const Raster& rgba, int dauer_ms) = 0;
  virtual void ende() = 0;
};
std::unique_ptr<AnimationSchreiber> gif_animation(const std::filesystem::path& ziel, int schleifen);
std::unique_ptr<AnimationSchreiber> webp_animation(const std::filesystem::path& ziel, int schleifen, float qualitaet,
                                                   int methode);
// A single GIF picture of an RGB or RGBA image.
std::string gif_schreiben(const Raster& im);

// The bytes written into `ziel` (created or emptied first) in one write.
void datei_schreiben(const std::filesystem::path& ziel, const std::string& daten);

}  // namespace quorvel::konverter::bild
