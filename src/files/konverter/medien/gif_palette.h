#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// What a GIF needs of an image library, our own: one palette of at most 256
// colours by median cut, each frame mapped onto it (Floyd–Steinberg or
// nearest colour), and the animated file written through giflib.
namespace quorvel::konverter::medien::gif {

using Farbe = std::array<std::uint8_t, 3>;
using Palette = std::vector<Farbe>;

// Median cut of packed RGB pixels, without dithering: at most `farben`
// colours, each the mean of its box.
Palette median_cut(const std::uint8_t* rgb, std::size_t pixel, std::size_t farben = 256);

// Maps packed RGB rows (`stride` bytes apart) onto the palette; answers one
// index per pixel, row after row.
class Abbilder {
 public:
  explicit Abbilder(Palette p);
  std::vector<std::uint8_t> abbilden(const std::uint8_t* rgb, int breite, int hoehe, int stride, bool dither);
  const Palette& palette() const { return palette_; }

 private:
  std::uint8_t naechste(int r, int g, int b);
  Palette palette_;
  std::vector<std::int16_t> cache_;  // by 6 bits a channel; -1 not yet known
};

struct Bild {
  std::vector<std::uint8_t> indizes;
};
// Writes every frame with one global palette, loop count 0, disposal 1 and
// `verzoegerung_ms` a frame. Raises filesystem_error for a file error.
void schreiben(const std::filesystem::path& ziel, int breite, int hoehe, const Palette& palette,
               const std::vector<Bild>& bilder, int verzoegerung_ms);

}  // namespace quorvel::konverter::medien::gif
