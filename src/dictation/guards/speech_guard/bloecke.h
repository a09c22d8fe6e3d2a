#pragma once

#include "dictation/guards/ton.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

// Block peaks of a take, its key release click, its end silence, and the room
// level measured where nobody speaks any more. What cannot be measured is none,
// never 0.0 and never the absolute silence threshold.
namespace quorvel::speech_guard {

inline constexpr double STILLE_BLOCK_S = 0.05;
inline constexpr double MESSBODEN = 3.0517578125e-05;  // 2^-15
inline constexpr double KLICK_MAX_S = 0.1;
inline constexpr double GRUND_MIN_S = 0.2;
inline const int GRUND_TRAEGER = std::max(1, static_cast<int>(std::nearbyint(GRUND_MIN_S / STILLE_BLOCK_S)));
inline constexpr int GRUND_LAUF = 4;
inline constexpr double ENDSTILLE_MARGE = 1.8;
inline constexpr double GRUND_SPERRE = 6.0;
inline constexpr double GRUND_SPREIZUNG = 4.0;
inline constexpr double GRUND_MARGE = 1.6;

using Spitzen = std::vector<double>;

double _block_spitze(std::span<const float> schwanz);
Spitzen _blockspitzen(const ton::Ton& audio, int samplerate, double block_s = STILLE_BLOCK_S);
// Last block first; at most `anzahl` complete blocks laid from the end.
Spitzen _spitzen_vom_ende(const ton::Ton& audio, std::size_t n, std::size_t anzahl);
// Samples at the very end that are the key release click; 0 for none.
std::size_t _klick_am_ende(const ton::Ton& audio, int samplerate, double schwelle, double stille_s);
double _endstille_s(const Spitzen& spitzen, double schwelle);
Spitzen _endstille_bloecke(const Spitzen& spitzen, double block_s = STILLE_BLOCK_S);
double _getragener_boden(const Spitzen& spitzen);
// Sorts `werte` ascending in place.
double _mitte(Spitzen& werte);
double _mitte_sortiert(const Spitzen& werte);
// None where the piece offers no room; `schwelle` none: the threshold in force.
std::optional<double> _grundpegel(const Spitzen& spitzen, double block_s = STILLE_BLOCK_S,
                                  std::optional<double> schwelle = std::nullopt);
double _ueber_dem_grund(double grund);
std::optional<double> _tonschwelle(const Spitzen& spitzen, double block_s = STILLE_BLOCK_S,
                                   std::optional<double> schwelle = std::nullopt);

// max(1, round(seconds / block_s)), halves to even.
int bloecke_fuer(double seconds, double block_s);

}  // namespace quorvel::speech_guard
