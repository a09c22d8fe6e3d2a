#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/einstellungen.h"
#include "dictation/audio/erkenner.h"
#include "dictation/audio/raumpegel.h"
#include "dictation/guards/speech_guard/stille.h"

namespace quorvel::audio {
class AudioRecorder;
}

// The per-microphone dictation settings as one recording sees them. No
// microphone has its own gain, marker or whisper mode yet: every device is
// in its factory state, so the calibrated threshold and the guard's own
// verdict apply unchanged.
namespace quorvel::mikro_diktat {

// Freezes the device's dictation settings for this recording; the silence
// threshold for it, or none without calibration. Never raises.
std::optional<double> aufnahme_beginnt(const config::Quelle& cfg, const std::string& geraet) noexcept;

// Feeds the room estimate with the quietest block peak since the last call;
// nothing when no block came, and unusable values are ignored.
void raum_fuettern(raumpegel::RaumPegel& raum, audio::AudioRecorder& rec, double jetzt_s);

// A threshold of the probe's gain scale in the current gain's scale.
double live_schwelle(double schwelle);

// The verdict on a take with the device's own rules.
speech_guard::Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle,
                                        erkenner::Erkenner* erkenner);

}  // namespace quorvel::mikro_diktat
