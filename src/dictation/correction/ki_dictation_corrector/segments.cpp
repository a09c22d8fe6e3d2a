#include "dictation/correction/ki_dictation_corrector/segments.h"

#include "core/text/chars.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"

namespace quorvel::ki_dictation_corrector {
namespace {

constexpr std::u32string_view DATE =
    U"(?<![\\w.])(?P<day>[1-9]|[12][0-9]|3[01])\\.[ \\u00a0\\u202f]+"
    U"(?:Januar|Februar|März|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember)"
    U"(?!\\w)";
constexpr std::u32string_view DATE_LEAD = U"(?<!\\w)(?:am|vom|zum|den)[ \\u00a0\\u202f]+$";
constexpr std::u32string_view LEAD_SPACES = U" \u00a0\u202f";
constexpr std::size_t LONGEST_LEAD = 3;  // "vom", "zum", "den"

// The date opens its line: only white space since the last line break.
bool opens_line(std::u32string_view before) {
  std::size_t i = before.size();
  while (i > 0 && text::is_space(before[i - 1]) && before[i - 1] != U'\n' && before[i - 1] != U'\r') --i;
  return i == 0 || before[i - 1] == U'\n' || before[i - 1] == U'\r';
}

// Only the words just before a date may keep it whole; a line break never
// lets it bridge two lines. The lead ends the text before the date, so its
// search starts just before the trailing spaces, not at every earlier word.
bool protected_date(std::u32string_view before) {
  static const text::Regex lead = compile(DATE_LEAD, true);
  if (opens_line(before)) return true;
  std::size_t tail = before.size();
  while (tail > 0 && LEAD_SPACES.find(before[tail - 1]) != std::u32string_view::npos) --tail;
  return lead.search(before, tail < LONGEST_LEAD ? 0 : tail - LONGEST_LEAD).has_value();
}

}  // namespace

std::set<std::size_t> _date_boundary_positions(std::u32string_view original) {
  static const text::Regex date = compile(DATE, true);
  std::set<std::size_t> positions;
  for (const text::Match& m : date.find_all(original)) {
    if (protected_date(original.substr(0, m.start()))) positions.insert(m.end(1) + 1);
  }
  return positions;
}

std::vector<Segment> _segments(std::u32string_view original) {
  static const text::Regex boundary = compile(SENTENCE_BOUNDARY);
  const std::set<std::size_t> dates = _date_boundary_positions(original);
  std::vector<std::u32string_view> pieces;
  std::size_t previous = 0;
  for (const text::Match& m : boundary.find_all(original)) {
    if (dates.count(m.start()) != 0) continue;
    pieces.push_back(original.substr(previous, m.start() - previous));
    previous = m.start();
  }
  pieces.push_back(original.substr(previous));
  std::vector<Segment> segments;
  segments.reserve(pieces.size());
  for (std::u32string_view piece : pieces) {
    segments.push_back({"s" + std::to_string(segments.size()), std::u32string(piece)});
  }
  return segments;
}

}  // namespace quorvel::ki_dictation_corrector
