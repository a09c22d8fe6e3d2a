#pragma once

#include "dictation/guards/streaming/pegel.h"

#include <cstddef>
#include <optional>
#include <span>

// Fallback to the pause of the older reference (the loudest frame), allowed
// only where a watchdog proves the claimed pause quiet against real sound;
// and the level an issued piece carries.
namespace quorvel::streaming {

inline constexpr double MAX_CHUNK_S = 25.0;
inline constexpr std::size_t BELEG_REST_FRAMES = static_cast<std::size_t>(MAX_CHUNK_S * 1000 / FRAME_MS);
inline constexpr int TOR_FENSTER_MS = 1000;
inline constexpr std::size_t TOR_FRAMES =
    NEED_FRAMES > TOR_FENSTER_MS / FRAME_MS ? NEED_FRAMES : TOR_FENSTER_MS / FRAME_MS;
inline constexpr int TOR_RUNDEN = 32;

std::optional<std::size_t> _mit_rueckfall(Rms rms, std::optional<std::size_t> ende, double pegel,
                                          std::size_t need, std::size_t min_frame,
                                          std::span<const double> vorlauf = {},
                                          double vorlauf_pegel = 0.0);
bool _rueckfall_erlaubt(Rms rms, std::size_t ende, std::size_t need,
                        std::span<const double> vorlauf = {}, double vorlauf_pegel = 0.0);
double _torpegel(Rms rms);

}  // namespace quorvel::streaming
