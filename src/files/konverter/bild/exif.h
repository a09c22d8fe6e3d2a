#pragma once

#include <string>

// EXIF blocks on libexif: the orientation a photo was taken in, and the block
// without it once the pixels stand upright. Blocks are TIFF data without the
// "Exif\0\0" header.
namespace quorvel::konverter::bild {

inline constexpr int EXIF_ORIENTIERUNG = 274;

// 1 to 8; 1 for a block without the tag or one libexif cannot read.
int orientierung(const std::string& tiff);

// Every tag of `tiff` except the orientation, serialised again; empty when
// the block cannot be read or holds nothing else.
std::string ohne_orientierung(const std::string& tiff);

// Whether the block holds a tag of that number in any of its directories.
bool hat_tag(const std::string& tiff, int tag);

}  // namespace quorvel::konverter::bild
