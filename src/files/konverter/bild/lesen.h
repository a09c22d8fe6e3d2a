#pragma once

#include "files/konverter/bild/raster.h"

#include <filesystem>
#include <functional>
#include <string>

// Decoding image files fully, on the library of each format (libpng,
// libjpeg-turbo, giflib, libwebp, libavif, libtiff) and our own readers for
// BMP and ICO. The C libraries' long jumps stay inside small shims that
// answer codes, so no exception ever crosses them.
namespace quorvel::konverter::bild {

// The first frame with its ICC profile and EXIF block. Raises
// fehler::BildUnlesbar when no reader identifies the file, BildDefekt for
// broken data, BildAbgeschnitten for data that ends early (a cut-off JPEG
// included, which libjpeg would only warn about and pad with grey), a
// filesystem_error when the file cannot be read.
Raster lesen(const std::filesystem::path& pfad);

// Every frame of a GIF or WebP animation in order, each the complete RGBA
// picture at that moment with its duration, handed on as soon as it is
// decoded (never all held); `schleifen` is the loop count (0: endless).
// Any other format gives its first frame. Same errors as `lesen`.
void bilder_lesen(const std::filesystem::path& pfad,
                  const std::function<void(Raster&& bild, int schleifen)>& je_bild);

// The number of frames (pages) of the file, counted without decoding any:
// all of them for GIF and WebP. Raises what bild::oeffnen raises.
int bilder_zaehlen(const std::filesystem::path& pfad);

// PNG bytes in memory, as `lesen` reads a PNG file (icons hold them).
Raster png_lesen(const std::string& daten);

}  // namespace quorvel::konverter::bild
