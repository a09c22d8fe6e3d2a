#include "dictation/correction/ki_dictation_corrector/gate.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/quote_guards.h"
#include "dictation/correction/ki_dictation_corrector/tokens.h"

namespace quorvel::ki_dictation_corrector {
namespace {

namespace rules = ki_correction_rules;

bool has_any(std::u32string_view text, std::u32string_view set) {
  return text.find_first_of(set) != std::u32string_view::npos;
}

// E5: only word characters, white space and seam punctuation.
bool plain_characters(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) {
    return _word_character(c) || text::is_space(c) || SEAM_PUNCTUATION.find(c) != std::u32string_view::npos;
  });
}

// The rule context proves where source and segment stand, or the edit is refused.
bool context_consistent(std::u32string_view segment, std::size_t start, std::u32string_view source,
                        const SafeEditOptions& options) {
  if (!options.rule_context || !options.rule_start || *options.rule_start < start) return false;
  if (segment.substr(start, source.size()) != source) return false;
  const std::size_t offset = *options.rule_start - start;
  return offset <= options.rule_context->size() && options.rule_context->substr(offset, segment.size()) == segment;
}

}  // namespace

bool _safe_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                std::u32string_view replacement, const ConfirmedSpellings& spellings, const SafeEditOptions& options) {
  const std::size_t end = start + source.size();
  if (end > segment.size()) return false;
  if (start > 0 && text::is_digit(segment[start - 1])) return false;
  if (end < segment.size() && text::is_digit(segment[end])) return false;
  // E1
  if (has_any(source, QUOTE_MARKS) || has_any(replacement, QUOTE_MARKS)) return false;
  if (has_any(source, U"\n\r") || has_any(replacement, U"\n\r")) return false;

  std::u32string_view quote_text = segment;
  std::size_t quote_start = start;
  if (options.rule_context || options.rule_start) {
    if (!context_consistent(segment, start, source, options)) return false;
    quote_text = *options.rule_context;
    quote_start = *options.rule_start;
  }
  if (_quote_span_is_unsafe(quote_text, quote_start, quote_start + source.size(),
                            {.strict_ascii = options.rule_context.has_value(), .closed_quote_spans = nullptr})) {
    return false;
  }
  if (rules::blocked_printed_context(segment)) return false;

  rules::RuleMemo own_memo;
  rules::RuleMemo& memo = options.memo ? *options.memo : own_memo;
  const std::string_view language = options.language;
  const bool case_checked = options.basic_only &&
                            memo.case_matches(segment, start, source, replacement, language) &&
                            !_technical_punctuation_context(quote_text) && !rules::blocked_case_context(quote_text);
  const bool agreement_checked = options.basic_only &&
                                 memo.agreement_matches(segment, start, source, replacement, language) &&
                                 !_technical_punctuation_context(quote_text) && !rules::blocked_context(quote_text);

  if (!case_checked && _in_condition(segment, start, end)) return false;
  if (_touches_written_form(segment, start, end, spellings)) return false;
  if (!agreement_checked && (!case_checked || text::fold(source) != text::fold(replacement)) &&
      (_contains_protected_meaning(source) || _contains_protected_meaning(replacement))) {
    return false;
  }
  const auto commas = _comma_positions(source);
  if (!commas.empty() && commas != _comma_positions(replacement)) return false;
  if (case_checked || agreement_checked) return true;
  // E4
  if (std::any_of(spellings.begin(), spellings.end(),
                  [&](const ConfirmedSpelling& s) { return s.first == source && s.second == replacement; })) {
    return true;
  }
  if (!plain_characters(source) || !plain_characters(replacement)) return false;
  if (_word_tokens(source) != _word_tokens(replacement)) {
    return !rules::blocked_context(quote_text) && memo.spelling_matches(segment, start, source, replacement, language);
  }
  if (options.basic_only && rules::german(language) &&
      _changes_emphasis_repetition(segment, start, source, replacement) &&
      !_completes_confirmed_spelling(segment, start, source, replacement, spellings)) {
    return false;
  }
  if (source != replacement && _technical_punctuation_context(quote_text)) return false;
  return _punctuation_positions(source, INTENT_PUNCTUATION) == _punctuation_positions(replacement, INTENT_PUNCTUATION);
}

}  // namespace quorvel::ki_dictation_corrector
