#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "sessions/sitzung_bibliothek/wellen.h"

struct AVFrame;

// The one still picture of a recording's video: a few key frames near the
// start rated on a small grey picture, the sharpest that is not black cut to
// 480 × 270 and stored as JPEG, whole or not at all.
namespace quorvel::sitzung_bibliothek {

inline constexpr int BREITE = 480;
inline constexpr int HOEHE = 270;
inline constexpr double KANDIDATEN[] = {0.08, 0.14, 0.03, 0.22, 0.35};
inline constexpr double HELL_MIN = 12.0;
inline constexpr int JPEG_QUALITAET = 82;

struct Bild {  // 8-bit RGB, rows top down
  int breite = 0;
  int hoehe = 0;
  std::vector<std::uint8_t> rgb;
};

struct Grau {  // brightness 0..255
  int zeilen = 0;
  int spalten = 0;
  std::vector<float> werte;
};

// Straight from the luma plane of an 8-bit YUV or grey frame, TV range
// stretched; none for other formats or a frame too small.
std::optional<Grau> _grau_klein(const AVFrame* frame);
// (mean brightness, edge sharpness 0..2).
std::pair<double, double> _bewerte(const Grau& grau);
// The 480 × 270 centre, scaled to cover first where needed.
Bild _mitte(const Bild& bild);
// None when the file has no video stream or no key frame could be rated;
// failures to open or read the file pass on.
std::optional<Bild> waehle_standbild(const std::filesystem::path& video, const Stop& stop = {});
// True when the picture was written to `ziel`; false when none was chosen
// or `stop` answered true, and nothing is written then.
bool schreibe_vorschau(const std::filesystem::path& video, const std::filesystem::path& ziel, const Stop& stop = {});

}  // namespace quorvel::sitzung_bibliothek
