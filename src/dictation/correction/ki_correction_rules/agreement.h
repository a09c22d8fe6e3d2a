#pragma once

#include <cstddef>
#include <string_view>

#include "dictation/correction/ki_correction_rules/records.h"

// Article endings before a proven direct object, and plurals after a count
// that provably counts the noun; a negation is never added or dropped.
namespace quorvel::ki_correction_rules {

// Article edits in text order, then count edits in text order.
RuleEdits agreement_candidates(std::u32string_view text, std::string_view language);

// The proposed edit is exactly one candidate, in span and replacement.
bool agreement_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement, std::string_view language);

// The same judgement over candidates already computed for the text.
bool agreement_edit_in(const RuleEdits& candidates, std::size_t start, std::u32string_view source,
                       std::u32string_view replacement);

// What follows `before` is the direct object of a finite verb whose subject
// agrees with it.
bool _finite_object_context(std::u32string_view before);

// The count standing after `before` counts the noun that `after` follows,
// as an object, imperative object, located subject or clause subject.
bool _count_plural_context(std::u32string_view before, std::u32string_view after);

}  // namespace quorvel::ki_correction_rules
