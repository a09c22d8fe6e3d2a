#include "dictation/correction/ki_dictation_corrector/quote_guards.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/text/chars.h"
#include "dictation/correction/ki_correction_rules/punctuation.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/tokens.h"

namespace quorvel::ki_dictation_corrector {
namespace {

bool member(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

std::u32string revised_text(std::u32string_view segment, std::size_t start, std::size_t end,
                            std::u32string_view replacement) {
  std::u32string revised(segment.substr(0, start));
  revised += replacement;
  revised += segment.substr(end);
  return revised;
}

// Pair key (first mark, second mark) -> count.
std::map<std::u32string, std::size_t> pairs(std::u32string_view text) {
  static const text::Regex terminal = compile(TERMINAL_PAIRS);
  std::map<std::u32string, std::size_t> counts;
  for (const auto& m : terminal.find_all(text)) {
    ++counts[std::u32string(m.str(1)) + text[m.end()]];
  }
  return counts;
}

std::size_t doubled(std::u32string_view text, char32_t mark) {
  const std::u32string twice(2, mark);
  std::size_t count = 0;
  for (std::size_t at = text.find(twice); at != std::u32string_view::npos; at = text.find(twice, at + 2)) ++count;
  return count;
}

}  // namespace

bool _quote_span_is_unsafe(std::u32string_view segment, std::size_t start, std::size_t end, QuoteOptions options) {
  static const text::Regex quote = compile(QUOTE);
  std::vector<Span> quoted;
  for (const auto& m : quote.find_all(segment)) quoted.emplace_back(m.start(), m.end());
  if (options.closed_quote_spans) {
    options.closed_quote_spans->insert(options.closed_quote_spans->end(), quoted.begin(), quoted.end());
  }
  // Where an ASCII single quotation was opened and is not closed yet.
  constexpr std::size_t NOT_OPEN = std::u32string_view::npos;
  std::size_t ascii_start = NOT_OPEN;
  bool ascii_seen = false;
  for (std::size_t index = 0; index < segment.size(); ++index) {
    if (segment[index] != U'\'') continue;
    const auto at = static_cast<std::ptrdiff_t>(index);
    const bool previous_word = _latin_letter_at(segment, at - 1, -1);
    const bool next_word = _latin_letter_at(segment, at + 1, 1);
    if (previous_word && next_word) {
      const Span token = _ascii_apostrophe_token(segment, index);
      quoted.push_back(token);
      if (ascii_start == NOT_OPEN &&
          (_possible_ascii_quote_end(segment, index + 1) ||
           !_productive_latin_apostrophe(segment.substr(token.first, token.second - token.first)))) {
        if (options.strict_ascii) return true;
        ascii_start = index;
        ascii_seen = true;
      }
    } else if (ascii_start == NOT_OPEN) {
      if (!previous_word) {
        ascii_start = index;
        ascii_seen = true;
      } else if (ascii_seen) {
        return true;
      } else {
        quoted.push_back(_ascii_apostrophe_token(segment, index));
      }
    } else {
      quoted.emplace_back(ascii_start, index + 1);
      if (options.closed_quote_spans) options.closed_quote_spans->emplace_back(ascii_start, index + 1);
      ascii_start = NOT_OPEN;
    }
  }
  if (ascii_start != NOT_OPEN) return true;
  // A1: the edit touches a protected span.
  if (std::any_of(quoted.begin(), quoted.end(),
                  [&](const Span& span) { return _intersects(start, end, span.first, span.second); })) {
    return true;
  }
  // A2/A3: a quotation mark that no protected span encloses.
  for (std::size_t position = 0; position < segment.size(); ++position) {
    if (!member(QUOTE_MARKS, segment[position])) continue;
    const bool enclosed = std::any_of(quoted.begin(), quoted.end(), [&](const Span& span) {
      return span.first <= position && position < span.second;
    });
    if (!enclosed) return true;
  }
  return false;
}

bool _adds_terminal_collision(std::u32string_view original, std::u32string_view revised) {
  const auto before = pairs(original);
  const auto after = pairs(revised);
  return std::any_of(after.begin(), after.end(), [&](const auto& entry) {
    const auto known = before.find(entry.first);
    return entry.second > (known == before.end() ? 0 : known->second);
  });
}

bool _adds_dangling_german_period(std::u32string_view original, std::u32string_view revised,
                                  std::string_view language) {
  constexpr std::u32string_view SENTENCE_FINAL = U".!?。！？";
  const std::u32string_view before = text::rstrip(original);
  const std::u32string_view after = text::rstrip(revised);
  if (before.empty() || member(SENTENCE_FINAL, before.back()) || after.empty() || after.back() != U'.') {
    return false;
  }
  return ki_correction_rules::german_ends_with_unfinished_clause(before, language) &&
         ki_correction_rules::german_ends_with_unfinished_clause(after.substr(0, after.size() - 1), language);
}

bool _duplicates_punctuation_at_edit(std::u32string_view segment, std::size_t start, std::size_t end,
                                     std::u32string_view source, std::u32string_view replacement) {
  if (source == replacement) return false;
  if (_adds_terminal_collision(segment, revised_text(segment, start, end, replacement))) return true;
  const std::u32string_view left = text::rstrip(segment.substr(0, start));
  const std::u32string_view right = text::lstrip(segment.substr(end));
  const std::u32string_view proposed = text::strip(replacement);
  const std::u32string_view previous = text::strip(source);
  if (!proposed.empty()) {
    if (!left.empty() && member(SEAM_PUNCTUATION, left.back()) && proposed.front() == left.back() &&
        (previous.empty() || previous.front() != proposed.front())) {
      return true;
    }
    if (!right.empty() && member(SEAM_PUNCTUATION, right.front()) && proposed.back() == right.front() &&
        (previous.empty() || previous.back() != proposed.back())) {
      return true;
    }
  }
  return _adds_doubled_mark(source, replacement);
}

bool _adds_doubled_mark(std::u32string_view before, std::u32string_view after) {
  return std::any_of(SEAM_PUNCTUATION.begin(), SEAM_PUNCTUATION.end(),
                     [&](char32_t mark) { return doubled(after, mark) > doubled(before, mark); });
}

bool _changes_emphasis_repetition(std::u32string_view segment, std::size_t start, std::u32string_view source,
                                  std::u32string_view replacement) {
  static const text::Regex repeated = compile(
      UR"(\b(?=(?P<word>sehr|ganz|wirklich|weitere|weiteren|weiterer|noch|immer)(?P<gap>[ \t]+)(?P=word)\b))", true);
  constexpr std::size_t GAP = 2;
  const auto after = _comma_positions(revised_text(segment, start, start + source.size(), replacement));
  const auto before = _comma_positions(segment);
  const std::set<std::pair<char32_t, std::size_t>> unchanged(before.begin(), before.end());
  std::set<std::size_t> inserted;
  for (const auto& comma : after) {
    if (!unchanged.contains(comma)) inserted.insert(comma.second);
  }
  if (inserted.empty()) return false;
  std::size_t written = 0;
  std::size_t checked = 0;
  for (const auto& m : repeated.find_all(segment)) {
    const std::size_t gap_start = m.start(GAP);
    // D1
    written += static_cast<std::size_t>(
        std::count_if(segment.begin() + static_cast<std::ptrdiff_t>(checked),
                      segment.begin() + static_cast<std::ptrdiff_t>(gap_start), _word_character));
    checked = gap_start;
    // D2
    if (inserted.contains(written)) return true;
  }
  return false;
}

}  // namespace quorvel::ki_dictation_corrector
