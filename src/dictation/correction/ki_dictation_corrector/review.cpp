#include "dictation/correction/ki_dictation_corrector/review.h"

#include <algorithm>
#include <vector>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/blocked.h"
#include "dictation/correction/ki_dictation_corrector/block_matcher.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/quote_guards.h"
#include "dictation/correction/ki_dictation_corrector/tokens.h"

namespace quorvel::ki_dictation_corrector {
namespace {

constexpr std::size_t MAX_CONTEXTUAL_WORD = 64;
constexpr double CLOSE_RATIO = 0.65;
constexpr double ATTESTED_RATIO = 0.4;
constexpr std::size_t MIN_WORD = 3;

bool punctuation(char32_t c) { return !_word_character(c) && text::general_category(c).starts_with("P"); }

std::u32string sharp_s_as_ss(std::u32string_view word) {
  std::u32string out;
  for (const char32_t c : text::lower(word)) {
    if (c == U'ß') {
      out += U"ss";
    } else {
      out += c;
    }
  }
  return out;
}

// Drops the words source and replacement share at the front, then at the
// back; returns how many characters went from the front of source.
std::size_t trim_common_words(std::u32string_view& source, std::u32string_view& replacement) {
  static const text::Regex leading = compile(UR"((\S+)(\s+))");
  static const text::Regex trailing = compile(UR"((\s+)(\S+)$)");
  std::size_t offset = 0;
  for (;;) {
    const auto a = leading.match(source);
    const auto b = leading.match(replacement);
    if (!a || !b || a->str() != b->str() || !_punctuated_word_span(a->str(1))) break;
    offset += a->end();
    source.remove_prefix(a->end());
    replacement.remove_prefix(b->end());
  }
  for (;;) {
    const auto a = trailing.search(source);
    const auto b = trailing.search(replacement);
    if (!a || !b || a->str() != b->str() || !_punctuated_word_span(a->str(2))) break;
    source = source.substr(0, a->start());
    replacement = replacement.substr(0, b->start());
  }
  return offset;
}

}  // namespace

std::optional<Span> _punctuated_word_span(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && punctuation(text[begin])) ++begin;
  while (end > begin && punctuation(text[end - 1])) --end;
  if (!_word_run(text.substr(begin, end - begin))) return std::nullopt;
  return Span{begin, end};
}

bool _one_character_spelling_change(std::u32string_view source, std::u32string_view replacement) {
  if (text::fold(source) == text::fold(replacement)) return true;
  const std::size_t shorter_size = std::min(source.size(), replacement.size());
  const std::size_t longer_size = std::max(source.size(), replacement.size());
  if (longer_size - shorter_size > 1) return false;
  if (source.size() == replacement.size()) {
    std::vector<std::size_t> differences;
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (source[i] != replacement[i]) differences.push_back(i);
    }
    if (differences.size() == 1) return true;
    if (differences.size() != 2 || differences[1] != differences[0] + 1) return false;
    const std::size_t p = differences[0];
    return source[p] == replacement[p + 1] && source[p + 1] == replacement[p];
  }
  const std::u32string_view s = source.size() < replacement.size() ? source : replacement;
  const std::u32string_view l = source.size() < replacement.size() ? replacement : source;
  std::size_t changes = 0;
  for (std::size_t i = 0, j = 0; i < s.size() && j < l.size(); ++j) {
    if (s[i] == l[j]) {
      ++i;
    } else if (++changes > 1) {
      return false;
    }
  }
  return true;
}

bool _reviewable_word_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                           std::u32string_view replacement, const ConfirmedSpellings& spellings,
                           const ReviewContext& where, bool contextual) {
  const std::u32string_view whole = where.context.value_or(segment);
  if (ki_correction_rules::blocked_context(whole, {.contextual_review = contextual})) return false;
  if (_contains_protected_meaning(source) || _contains_protected_meaning(replacement)) return false;
  const std::size_t source_offset = trim_common_words(source, replacement);
  const auto source_span = _punctuated_word_span(source);
  const auto replacement_span = _punctuated_word_span(replacement);
  if (!source_span || !replacement_span) return false;
  if (source.substr(0, source_span->first) != replacement.substr(0, replacement_span->first) ||
      source.substr(source_span->second) != replacement.substr(replacement_span->second)) {
    return false;
  }
  start += source_offset + source_span->first;
  source = source.substr(source_span->first, source_span->second - source_span->first);
  replacement = replacement.substr(replacement_span->first, replacement_span->second - replacement_span->first);

  if (text::is_upper(source.front()) && text::is_lower(replacement.front()) &&
      text::is_blank(segment.substr(0, start))) {
    return false;
  }
  if (source != replacement && sharp_s_as_ss(source) == sharp_s_as_ss(replacement) &&
      text::lower(source) != text::lower(replacement)) {
    return false;
  }
  const double similarity = ratio(text::fold(source), text::fold(replacement));
  const bool close_contextual =
      contextual && std::max(source.size(), replacement.size()) <= MAX_CONTEXTUAL_WORD &&
      (similarity >= CLOSE_RATIO || (similarity >= ATTESTED_RATIO && !_whole_words(whole, replacement).empty()));
  if (source == replacement || source.size() < MIN_WORD ||
      !(_one_character_spelling_change(source, replacement) || close_contextual)) {
    return false;
  }
  const std::size_t end = start + source.size();
  if (_glued_word_boundary(segment, start, end, source)) return false;
  std::u32string_view quote_text = segment;
  std::size_t quote_start = start;
  if (where.context && where.context_start) {
    quote_text = *where.context;
    quote_start = *where.context_start + source_offset + source_span->first;
  }
  if (_quote_span_is_unsafe(quote_text, quote_start, quote_start + source.size())) return false;
  if (text::fold(source) != text::fold(replacement) && _in_condition(segment, start, end)) return false;
  return !_touches_written_form(segment, start, end, spellings);
}

bool _reviewable_case_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                           std::u32string_view replacement, const ConfirmedSpellings& spellings,
                           const ReviewContext& where) {
  // The rules' [^\W\d_]: word characters that are no decimal digit and no
  // underscore, which the translation cannot write inside a class.
  static const text::Regex letters = compile(UR"([\p{L}\p{Nl}\p{No}]+)");
  if (!where.context || !where.context_start) return false;
  if (source == replacement || source.size() != replacement.size() ||
      text::fold(source) != text::fold(replacement)) {
    return false;
  }
  const auto source_runs = letters.find_all(source);
  const auto replacement_runs = letters.find_all(replacement);
  const auto same_spans = [](const text::Match& a, const text::Match& b) {
    return a.start() == b.start() && a.end() == b.end();
  };
  if (!std::equal(source_runs.begin(), source_runs.end(), replacement_runs.begin(), replacement_runs.end(),
                  same_spans)) {
    return false;
  }
  bool changed = false;
  for (std::size_t i = 0; i < source_runs.size(); ++i) {
    if (source_runs[i].str() == replacement_runs[i].str()) continue;
    changed = true;
    const std::size_t begin = source_runs[i].start();
    if (!_reviewable_word_edit(segment, start + begin, source_runs[i].str(), replacement_runs[i].str(), spellings,
                               {.context = where.context, .context_start = *where.context_start + begin})) {
      return false;
    }
  }
  return changed;
}

}  // namespace quorvel::ki_dictation_corrector
