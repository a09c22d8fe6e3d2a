#pragma once

#include "files/konverter/medien/intern.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A video's colour description and what the scaler makes of it, and the
// tone mapping of PQ and HLG pictures to 8-bit BT.709.
namespace quorvel::konverter::medien {

// In FFmpeg's numbering, in this order.
struct Farben {
  int primaries = 2;
  int trc = 2;
  int matrix = 2;
  int bereich = 0;
  bool operator==(const Farben&) const = default;
};
// 0 and 2 leave primaries, transfer and matrix undetermined.
bool unbestimmt(int wert) noexcept;
// The description of a stream's parameters; unreadable values give
// unspecified throughout.
Farben farben(const AVCodecParameters* par) noexcept;

// "pq" for 16, "hlg" for 18, none otherwise.
std::optional<std::string> hdr_art(int trc) noexcept;
// The scaler's matrix (SWS_CS_*) for a determined FFmpeg matrix it knows.
std::optional<int> matrix_enum(int wert) noexcept;
// The scaler's range: 0 limited for 1, 1 full for 2, none otherwise.
std::optional<int> bereich_enum(int wert) noexcept;

// 1024 entries from the HDR signal to the BT.709 signal (0..65535);
// std::invalid_argument for another kind.
using HdrTabelle = std::array<std::uint16_t, 1024>;
HdrTabelle hdr_tabelle(const std::string& art);

// A new yuv420p picture of `breite` × `hoehe` in BT.709 limited range,
// without time stamp, from any picture the scaler reads.
intern::FramePtr hdr_nach_sdr(const AVFrame* frame, int breite, int hoehe, const std::string& art,
                              std::optional<int> matrix);

// Scales `frame` to `breite` × `hoehe` in `ziel_format`, keeping its matrix
// and range where given.
intern::FramePtr skalieren(const AVFrame* frame, int breite, int hoehe, int ziel_format,
                           std::optional<int> matrix = std::nullopt, std::optional<int> bereich = std::nullopt);

}  // namespace quorvel::konverter::medien
