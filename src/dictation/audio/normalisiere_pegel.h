#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The level normaliser every recogniser runs right before its model, and the
// two process-wide settings through which the microphone settings act: the
// pre-stage inside the normaliser and the level factor of the recorder's
// level measurements.
namespace quorvel::audio {

inline constexpr double NORM_ZIEL = 0.2;
inline constexpr double NORM_MAX_VERSTAERKUNG = 8.0;
inline constexpr double NORM_CLIP_GRENZE = 0.95;
inline constexpr double NORM_MIN_BEZUG = 0.015;

// Shared and never written after it was made, so "the same object" can be
// handed back when nothing is lifted.
using Ton = std::shared_ptr<const std::vector<float>>;

struct PegelGrenzen {
  double ziel = NORM_ZIEL;
  double max_verstaerkung = NORM_MAX_VERSTAERKUNG;
  double min_bezug = NORM_MIN_BEZUG;
  double clip_grenze = NORM_CLIP_GRENZE;
};

struct VorstufeErgebnis {
  Ton audio;
  PegelGrenzen grenzen;
};

// Must not write into the audio it gets. Nothing (or a throw) leaves the
// normaliser's own inputs in place.
using Vorstufe = std::function<std::optional<VorstufeErgebnis>(const Ton&, const PegelGrenzen&)>;

// An empty function removes the pre-stage.
void setze_vorstufe(Vorstufe vorstufe);

// Unusable values (no number, zero, negative, not-a-number) set 1.0.
void setze_pegel_faktor(double faktor) noexcept;
void setze_pegel_faktor(std::string_view faktor) noexcept;
double pegel_faktor() noexcept;

// A new array lifted towards `ziel`, or `audio` itself; never writes into it.
Ton normalisiere_pegel(const Ton& audio, const PegelGrenzen& grenzen = {});

}  // namespace quorvel::audio
