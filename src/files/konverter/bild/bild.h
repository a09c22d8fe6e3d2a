#pragma once

#include <cstdint>
#include <filesystem>

// Images opened without decoding their pixels: size and frame count from
// the header, on the image libraries of each format. The image conversions
// come with the image formats and open their files here too.
namespace quorvel::konverter::bild {

// Above this many pixels an image is not opened: decoding it could take more
// memory than a desktop has to spare.
inline constexpr std::uint64_t MAX_PIXEL = 178956970;

struct Kopf {
  int breite = 0;
  int hoehe = 0;
  int bilder = 1;  // frames of an animation or pages; 1 for a still image
};

// Raises fehler::BildUnlesbar for an image no reader identifies,
// fehler::BildZuGross above MAX_PIXEL, a filesystem_error when the file
// cannot be read.
Kopf oeffnen(const std::filesystem::path& pfad);

// Whether the image libraries of this build write WebP and AVIF.
bool kann_webp();
bool kann_avif();

}  // namespace quorvel::konverter::bild
