#pragma once

#include <string_view>

#include "core/text/regex.h"

namespace quorvel::ki_dictation_corrector {

// A pattern of the contract, written as its rules state it (Python's \w, \s,
// \b), in the kernel's dialect. Every match is bounded: a text that would
// make one run away raises RegexError, which the correction turns into
// "error" with the dictation unchanged.
text::Regex compile(std::u32string_view rule_text, bool caseless = false);

}  // namespace quorvel::ki_dictation_corrector
