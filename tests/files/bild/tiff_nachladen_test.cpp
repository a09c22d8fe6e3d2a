#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "data_folders.h"
#include "files/konverter/bild/lesen.h"
#include "test_files.h"

namespace quorvel::konverter::bild {
namespace {

namespace fs = std::filesystem;

bool abgebildet(const std::string& bibliothek) {
  std::ifstream karte("/proc/self/maps");
  for (std::string zeile; std::getline(karte, zeile);)
    if (zeile.find(bibliothek) != std::string::npos) return true;
  return false;
}

// A grey TIFF of one pixel, uncompressed, little-endian: the header, one
// directory of eight entries, the pixel.
std::string ein_pixel_tiff(std::uint8_t grau) {
  std::string d("II*\0\x08\0\0\0", 8);
  auto u16 = [&](std::uint16_t v) { d += static_cast<char>(v & 0xff), d += static_cast<char>(v >> 8); };
  auto u32 = [&](std::uint32_t v) { u16(static_cast<std::uint16_t>(v & 0xffff)), u16(static_cast<std::uint16_t>(v >> 16)); };
  auto eintrag = [&](std::uint16_t tag, std::uint16_t typ, std::uint32_t wert) {
    u16(tag), u16(typ), u32(1), typ == 3 ? (u16(static_cast<std::uint16_t>(wert)), u16(0)) : u32(wert);
  };
  const std::uint32_t pixel_bei = 8 + 2 + 8 * 12 + 4;
  u16(8);
  eintrag(256, 3, 1);          // width
  eintrag(257, 3, 1);          // height
  eintrag(258, 3, 8);          // bits per sample
  eintrag(259, 3, 1);          // no compression
  eintrag(262, 3, 1);          // black is zero
  eintrag(273, 4, pixel_bei);  // the strip
  eintrag(278, 3, 1);          // rows per strip
  eintrag(279, 4, 1);          // the strip's bytes
  u32(0);
  d += static_cast<char>(grau);
  return d;
}

// libtiff is no library the program starts with: a fresh process has not
// mapped it, and the first TIFF maps it.
TEST(TiffNachladen, LibtiffIsMappedOnlyOnceATiffIsRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path datei = quorvel::testing::fresh_directory("tiff") / "grau.tif";
  quorvel::testing::write_file(datei, ein_pixel_tiff(200));
  EXPECT_EXIT(
      {
        if (abgebildet("libtiff")) std::_Exit(1);
        const Raster r = lesen(datei);
        if (r.breite != 1 || r.hoehe != 1) std::_Exit(2);
        std::_Exit(abgebildet("libtiff") ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "")
      << "1: mapped at start, 2: the picture read wrong, 3: read without libtiff";
}

}  // namespace
}  // namespace quorvel::konverter::bild
