#include "dictation/guards/mikro_diktat.h"

#include <cmath>

#include "dictation/audio/audio_recorder.h"
#include "dictation/guards/einmessung.h"

namespace quorvel::mikro_diktat {

std::optional<double> aufnahme_beginnt(const config::Quelle& cfg, const std::string& geraet) noexcept {
  try {
    return einmessung::schwelle_fuer(cfg, geraet);
  } catch (...) {
    return std::nullopt;
  }
}

void raum_fuettern(raumpegel::RaumPegel& raum, audio::AudioRecorder& rec, double jetzt_s) {
  // No block since the last call tells nothing about the room.
  const std::optional<double> spitze = rec.spitze_min_seit_takt_nehmen();
  if (!spitze || !std::isfinite(*spitze) || *spitze < 0.0) return;
  raum.hinzufuegen(*spitze, jetzt_s);
}

double live_schwelle(double schwelle) { return schwelle; }

speech_guard::Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle,
                                        erkenner::Erkenner* erkenner) {
  return speech_guard::stimme_urteil(samples, samplerate, schwelle, erkenner);
}

}  // namespace quorvel::mikro_diktat
