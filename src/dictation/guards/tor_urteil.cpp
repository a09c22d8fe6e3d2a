#include "dictation/guards/tor_urteil.h"

#include "dictation/audio/tor_frueh_ende.h"

namespace quorvel::tor_frueh_ende {

speech_guard::Stimmurteil urteil(std::span<const float> samples, int samplerate, double schwelle,
                                 erkenner::Erkenner* erkenner) {
  auto gehuellt = umhuellen(erkenner, schwelle, samplerate, speech_guard::STIMME_MIN_S);
  return speech_guard::stimme_urteil(samples, samplerate, schwelle, gehuellt.get());
}

}  // namespace quorvel::tor_frueh_ende
