#pragma once

#include <optional>
#include <string_view>

#include "dictation/correction/ki_correction_rules/records.h"

// Commas around "so wie" comparison clauses and the final period of a short
// copula statement: the only punctuation the German rules can prove.
namespace quorvel::ki_correction_rules {

// Comparison-clause edits, then the "bleibt, so wie er ist, stehen" edits,
// each in match order, then the period edit.
RuleEdits basic_punctuation_candidates(std::u32string_view text, std::string_view language);

// The text ends with a conjunction or marker that leaves the thought open.
bool german_ends_with_unfinished_clause(std::u32string_view text, std::string_view language);

std::optional<RuleEdit> _short_copula_statement_period(std::u32string_view text, std::string_view language);

}  // namespace quorvel::ki_correction_rules
