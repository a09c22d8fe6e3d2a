#pragma once

#include <cstddef>
#include <string_view>

#include "dictation/correction/ki_correction_rules/records.h"

// A closed list of German misspellings, each corrected only where its
// neighbours prove it: a noun its determiner, a participle its perfect-tense
// frame, the infinitive and "dass" their fixed sentence endings.
namespace quorvel::ki_correction_rules {

// Sorted by start.
RuleEdits candidates(std::u32string_view text, std::string_view language);

// The proposed edit is one of candidates(text, language).
bool matches(std::u32string_view text, std::size_t start, std::u32string_view source,
             std::u32string_view replacement, std::string_view language);

}  // namespace quorvel::ki_correction_rules
