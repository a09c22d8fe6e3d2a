#include "dictation/correction/ki_correction_rules/memo.h"

#include "dictation/correction/ki_correction_rules/agreement.h"
#include "dictation/correction/ki_correction_rules/case_candidates.h"
#include "dictation/correction/ki_correction_rules/punctuation.h"
#include "dictation/correction/ki_correction_rules/spelling.h"

namespace quorvel::ki_correction_rules {

const RuleEdits& RuleMemo::remembered(Table& table, std::u32string_view text, std::string_view language,
                                      RuleEdits (*rule)(std::u32string_view, std::string_view)) {
  Key key{std::u32string(text), std::string(language)};
  const auto known = table.find(key);
  if (known != table.end()) return known->second;
  RuleEdits edits = rule(text, language);
  return table.emplace(std::move(key), std::move(edits)).first->second;
}

const RuleEdits& RuleMemo::spelling(std::u32string_view text, std::string_view language) {
  return remembered(spelling_, text, language, candidates);
}

const RuleEdits& RuleMemo::case_edits(std::u32string_view text, std::string_view language) {
  return remembered(case_, text, language, basic_case_candidates);
}

const RuleEdits& RuleMemo::agreement(std::u32string_view text, std::string_view language) {
  return remembered(agreement_, text, language, agreement_candidates);
}

const RuleEdits& RuleMemo::punctuation(std::u32string_view text, std::string_view language) {
  return remembered(punctuation_, text, language, basic_punctuation_candidates);
}

bool RuleMemo::spelling_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                                std::u32string_view replacement, std::string_view language) {
  return widened_candidate(spelling(text, language), start, source, replacement);
}

bool RuleMemo::case_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                            std::u32string_view replacement, std::string_view language) {
  return widened_candidate(case_edits(text, language), start, source, replacement);
}

bool RuleMemo::agreement_matches(std::u32string_view text, std::size_t start, std::u32string_view source,
                                 std::u32string_view replacement, std::string_view language) {
  return agreement_edit_in(agreement(text, language), start, source, replacement);
}

}  // namespace quorvel::ki_correction_rules
