#include "dictation/audio/audio_null.h"

#include <algorithm>

namespace quorvel::audio_null {
namespace {

using Lesen = std::function<std::vector<float>(std::int64_t, std::int64_t)>;

bool alles_null(std::int64_t count, const Lesen& lesen) {
  if (count <= 0) return false;
  for (std::int64_t start = 0; start < count; start += BLOCK) {
    const auto block = lesen(start, std::min(count, start + BLOCK));
    if (block.empty()) return false;
    // -0.0 == 0.0 holds; NaN fails the comparison and so counts as not zero.
    if (!std::all_of(block.begin(), block.end(), [](float s) { return s == 0.0f; })) return false;
  }
  return true;
}

bool verdaechtig(std::optional<double> spitze) { return spitze && *spitze == 0.0; }

}  // namespace

bool ist_nullaufnahme(std::span<const float> audio, std::optional<double> sample_spitze) noexcept {
  if (!verdaechtig(sample_spitze)) return false;
  return alles_null(static_cast<std::int64_t>(audio.size()), [&](std::int64_t a, std::int64_t b) {
    return std::vector<float>(audio.begin() + a, audio.begin() + b);
  });
}

bool ist_nullaufnahme(const aufnahme_speicher::Tonquelle* audio, std::optional<double> sample_spitze) noexcept {
  if (!verdaechtig(sample_spitze) || !audio) return false;
  try {
    return alles_null(static_cast<std::int64_t>(audio->laenge()),
                      [&](std::int64_t a, std::int64_t b) { return audio->slice(a, b); });
  } catch (...) {
    return false;
  }
}

bool ist_nullaufnahme(audio::TonSpeicher* audio, std::optional<double> sample_spitze) noexcept {
  if (!verdaechtig(sample_spitze) || !audio) return false;
  try {
    return alles_null(audio->size(), [&](std::int64_t a, std::int64_t b) { return audio->read(a, b); });
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::audio_null
