#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/audio/ton_speicher.h"

// Whether a finished take holds nothing but digital zeros, read in blocks
// so that a long archived take is never loaded whole. Only takes whose
// recorder peak is exactly 0.0 are scanned at all; any error answers false.
namespace quorvel::audio_null {

inline constexpr std::int64_t BLOCK = 80000;

bool ist_nullaufnahme(std::span<const float> audio, std::optional<double> sample_spitze) noexcept;
bool ist_nullaufnahme(const aufnahme_speicher::Tonquelle* audio, std::optional<double> sample_spitze) noexcept;
bool ist_nullaufnahme(audio::TonSpeicher* audio, std::optional<double> sample_spitze) noexcept;

}  // namespace quorvel::audio_null
