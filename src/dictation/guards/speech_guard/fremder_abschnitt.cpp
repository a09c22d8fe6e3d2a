#include "dictation/guards/speech_guard/fremder_abschnitt.h"

#include <span>

#include "core/text/utf8_text.h"
#include "dictation/guards/speech_guard/filter.h"
#include "dictation/guards/speech_guard/tonprobe.h"

namespace quorvel::speech_guard {

std::string pruefe_fremden_abschnitt(const std::string& text, const std::vector<float>& ton,
                                     const std::string& sprache, int samplerate) {
  const ton::Ton audio{std::span<const float>(ton)};
  const ProbeOptionen messung{.samplerate = samplerate, .dauer_s = ENDSTILLE_S, .schwelle = std::nullopt};
  auto ende = endet_in_stille(audio, messung);
  FilterOptionen optionen;
  optionen.stille_am_ende = ende.still;
  optionen.probe = ende.probe ? std::move(ende.probe) : tonprobe(audio, messung);
  return std::string(text::strip_utf8(filter_output(text, sprache, optionen)));
}

}  // namespace quorvel::speech_guard
