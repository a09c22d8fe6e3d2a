#pragma once

#include "dictation/guards/speech_guard/schlussfloskel.h"

#include <optional>
#include <string>
#include <string_view>

// The one call with which every recognition path cleans recognised text of
// ghost text: emoticons, the voiced-time balance, the segment-time check,
// noise markers, known phrases and trailing phrases, in this order.
namespace quorvel::speech_guard {

using FilterOptionen = SchlussOptionen;

// The cleaned text (UTF-8), possibly empty. Errors of a stage reach the caller.
std::string filter_output(std::string_view text, const std::optional<std::string>& language,
                          const FilterOptionen& optionen = {});
std::u32string filter_output(std::u32string_view text, const std::optional<std::string>& language,
                             const FilterOptionen& optionen = {});

}  // namespace quorvel::speech_guard
