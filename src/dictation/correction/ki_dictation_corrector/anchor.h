#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "dictation/correction/ki_correction_rules/records.h"
#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

namespace quorvel::ki_dictation_corrector {

// The shortest span around the rule's change that occurs once in the
// segment, lies at word boundaries and overlaps no reserved span; none
// within the source limit.
std::optional<Span> _rule_anchor(std::u32string_view segment, const ki_correction_rules::RuleEdit& rule,
                                 const std::vector<Span>& reserved);

}  // namespace quorvel::ki_dictation_corrector
