#include "dictation/correction/ki_dictation_corrector/spellings.h"

#include <algorithm>

#include "dictation/correction/ki_dictation_corrector/quote_guards.h"

namespace quorvel::ki_dictation_corrector {
namespace {

bool overlaps_any(const Span& span, const std::vector<Span>& spans) {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& other) { return _intersects(span.first, span.second, other.first, other.second); });
}

}  // namespace

std::optional<std::vector<Span>> _closed_quotes_for_personal_spellings(std::u32string_view original) {
  std::vector<Span> closed;
  if (_quote_span_is_unsafe(original, original.size(), original.size(),
                            {.strict_ascii = true, .closed_quote_spans = &closed})) {
    return std::nullopt;
  }
  return closed;
}

bool _confirmed_spellings_preserved(std::u32string_view original, std::u32string_view corrected,
                                    const ConfirmedSpellings& spellings) {
  const auto closed_quotes = _closed_quotes_for_personal_spellings(original);
  for (const auto& [heard, written] : spellings) {
    const auto written_spans = _whole_words(original, written);
    std::size_t expected = written_spans.size();
    if (heard != written) {
      // G1 to G3
      const auto heard_spans = _whole_words(original, heard);
      expected += static_cast<std::size_t>(std::count_if(heard_spans.begin(), heard_spans.end(), [&](const Span& s) {
        return !overlaps_any(s, written_spans) && !(closed_quotes && overlaps_any(s, *closed_quotes));
      }));
    }
    if (_whole_words(corrected, written).size() != expected) return false;
  }
  return true;
}

bool _touches_written_form(std::u32string_view segment, std::size_t start, std::size_t end,
                           const ConfirmedSpellings& spellings) {
  return std::any_of(spellings.begin(), spellings.end(), [&](const ConfirmedSpelling& spelling) {
    return overlaps_any({start, end}, _whole_words(segment, spelling.second));
  });
}

bool _completes_confirmed_spelling(std::u32string_view segment, std::size_t start, std::u32string_view source,
                                   std::u32string_view replacement, const ConfirmedSpellings& spellings) {
  const std::size_t end = start + source.size();
  for (const auto& [heard, written] : spellings) {
    for (const auto& [left, right] : _whole_words(segment, heard)) {
      if (left > start || end > right) continue;
      std::u32string completed(segment.substr(left, start - left));
      completed += replacement;
      completed += segment.substr(end, right - end);
      if (completed == written) return true;
    }
  }
  return false;
}

}  // namespace quorvel::ki_dictation_corrector
