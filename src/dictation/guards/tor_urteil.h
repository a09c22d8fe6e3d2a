#pragma once

#include <span>

#include "dictation/audio/erkenner.h"
#include "dictation/guards/speech_guard/stille.h"

// The silence gate's verdict in one call: the voice verdict over the whole
// take, with the detector wrapped so that it stops once "voice" is certain.
// It lives beside the verdict because the audio library below cannot reach it.
namespace quorvel::tor_frueh_ende {

speech_guard::Stimmurteil urteil(std::span<const float> samples, int samplerate, double schwelle,
                                 erkenner::Erkenner* erkenner = nullptr);

}  // namespace quorvel::tor_frueh_ende
