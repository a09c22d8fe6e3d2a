#pragma once

#include "dictation/guards/speech_guard/zeitmarken.h"

#include <optional>
#include <string>
#include <string_view>

// Closing phrases a recogniser appended behind real text: strong ones and
// noise markers always fall, weak ones («danke») only when the take ended in
// silence and they had no sound of their own. The first segment never falls.
namespace quorvel::speech_guard {

// What the filters know of the take behind a text.
struct SchlussOptionen {
  // The take ended in silence: the precondition for weak closing phrases.
  bool stille_am_ende = false;
  // The probe of exactly this audio. Each caller passes the probe of its own
  // take; a probe is never handed over between unrelated calls.
  std::optional<Tonprobe> probe;
  std::optional<Segmente> segmente;
};

std::u32string strip_trailing_hallucination(std::u32string_view text,
                                            const std::optional<std::string>& language,
                                            const SchlussOptionen& optionen = {});

}  // namespace quorvel::speech_guard
