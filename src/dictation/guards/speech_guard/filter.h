#pragma once

#include "dictation/guards/speech_guard/zeitmarken.h"

#include <optional>
#include <string>
#include <string_view>

// The one call with which every recognition path cleans recognised text of
// ghost text: emoticons, the voiced-time balance, the segment-time check,
// noise markers, known phrases and trailing phrases, in this order.
namespace quorvel::speech_guard {

struct FilterOptionen {
  // The take ended in silence: the precondition for weak closing phrases.
  bool stille_am_ende = false;
  // The probe of exactly this audio. Each caller passes the probe of its own
  // take; a probe is never handed over between unrelated calls.
  std::optional<Tonprobe> probe;
  std::optional<Segmente> segmente;
};

// The cleaned text (UTF-8), possibly empty. Errors of a stage reach the caller.
std::string filter_output(std::string_view text, const std::optional<std::string>& language,
                          const FilterOptionen& optionen = {});
std::u32string filter_output(std::u32string_view text, const std::optional<std::string>& language,
                             const FilterOptionen& optionen = {});

}  // namespace quorvel::speech_guard
