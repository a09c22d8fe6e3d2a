#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/ziele.h"

#include <cstddef>
#include <optional>
#include <vector>

// The GIF worker's arithmetic: its size, its time grid and its palette
// sample, each on its own so the numbers can be checked.
namespace quorvel::konverter::medien::gif {

// Width, height (even, at least 2) and frame rate for the picture as played.
ziele::GifMasse masse(const erkennung::Erkannt& angezeigt, ziele::Qualitaet q, std::optional<int> max_breite);

// The GIF's own time grid: a frame is kept when it is due, and the grid
// moves on by exactly one step per kept frame, never to the frame's time.
class Raster {
 public:
  Raster(double fps, double bis) : fps_(fps), bis_(bis) {}
  enum class Urteil { NEHMEN, AUSLASSEN, ENDE };
  // `t` the frame's time in seconds, none without a time stamp.
  Urteil urteil(std::optional<double> t);
  // The last judged frame's time from the first frame.
  double zeit() const { return zeit_; }
  int behalten() const { return behalten_; }
  // The source time the kept frames cover: up to one grid step past the last.
  double abgedeckt() const { return behalten_ ? letzte_ + 1.0 / fps_ : 0.0; }

 private:
  double fps_, bis_;
  double naechste_ = 0.0;
  std::optional<double> t0_;
  double zeit_ = 0.0;
  double letzte_ = 0.0;
  int behalten_ = 0;
};

// The indexes of the at most 16 frames the palette is built from.
std::vector<std::size_t> muster(std::size_t bilder);

}  // namespace quorvel::konverter::medien::gif
