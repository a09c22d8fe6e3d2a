#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// What counts as quiet in a recording, and which 30 ms frame first confirms a
// speech pause. Everything is relative to the recording itself: no absolute
// loudness bound takes part.
namespace quorvel::streaming {

inline constexpr int FRAME_MS = 30;
inline constexpr int PAUSE_MS = 400;
inline constexpr std::size_t NEED_FRAMES = PAUSE_MS / FRAME_MS > 1 ? PAUSE_MS / FRAME_MS : 1;
inline constexpr double REL_THRESHOLD = 0.1;
inline constexpr double PEGEL_DECKEL = 2.0;
inline constexpr std::size_t LAUTES_ZEHNTEL = 10;
inline constexpr double GRUND_ABSTAND = 1.5;
inline constexpr double STILL_MEHRHEIT = 0.4;
inline constexpr double TOR_QUANTIL = 15;
inline constexpr double RUHE_QUANTIL = 75;
// -(-100 // RUHE_QUANTIL) + 1: derived from the percentile, not chosen apart.
inline constexpr std::size_t MENGE_MIN = (100 + static_cast<std::size_t>(RUHE_QUANTIL) - 1) /
                                             static_cast<std::size_t>(RUHE_QUANTIL) + 1;

using Rms = std::span<const double>;

std::optional<std::size_t> _pausenlauf(Rms rms, double pegel, std::size_t need, std::size_t min_frame);
double _bezugspegel(Rms rms);
double _sprechpegel(Rms rms);
std::vector<double> _fenstermaxima(Rms rms);
double _auswahlschnitt(Rms rms);
bool _ueberwiegend_null(std::span<const double> fenster);
std::pair<double, bool> _ruhemass(Rms rms);
double _ruhepegel(Rms rms);
bool _ueberwiegend_still(Rms rms);

// The median of the `n` largest of `sorted` (ascending).
double median_der_groessten(const std::vector<double>& sorted, std::size_t n);
// The q-th percentile with linear interpolation; `sorted` ascending, non-empty.
double perzentil(const std::vector<double>& sorted, double q);

}  // namespace quorvel::streaming
