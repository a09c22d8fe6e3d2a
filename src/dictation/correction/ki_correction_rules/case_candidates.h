#pragma once

#include <cstddef>
#include <string_view>

#include "dictation/correction/ki_correction_rules/records.h"

// Only grammatical case with a clear subject; never lowercase all nouns.
namespace quorvel::ki_correction_rules {

// At most one edit per word, in text order.
RuleEdits basic_case_candidates(std::u32string_view text, std::string_view language);

// The proposed edit performs one candidate and changes nothing around it
// but white space or punctuation that it keeps.
bool basic_case_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                        std::u32string_view replacement, std::string_view language);

}  // namespace quorvel::ki_correction_rules
