#include "dictation/correction/ki_dictation_corrector/anchor.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "core/text/chars.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"

namespace quorvel::ki_dictation_corrector {
namespace {

// The rule's edges and the edges of every token (a word run, or one other
// non-space character) that starts within the source limit of the rule.
std::set<std::size_t> anchor_bounds(std::u32string_view segment, const ki_correction_rules::RuleEdit& rule) {
  std::set<std::size_t> bounds{rule.start, rule.end};
  const auto near = [&](std::size_t position) {
    return (position > rule.start ? position - rule.start : rule.start - position) <= MAX_SOURCE_LENGTH;
  };
  for (std::size_t i = 0; i < segment.size();) {
    if (text::is_space(segment[i])) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (text::is_word(segment[i])) {
      while (j < segment.size() && text::is_word(segment[j])) ++j;
    }
    if (near(i)) {
      bounds.insert(i);
      bounds.insert(j);
    }
    i = j;
  }
  return bounds;
}

bool unique_at(std::u32string_view segment, std::u32string_view text, std::size_t begin) {
  return segment.find(text) == begin && segment.find(text, begin + 1) == std::u32string_view::npos;
}

}  // namespace

std::optional<Span> _rule_anchor(std::u32string_view segment, const ki_correction_rules::RuleEdit& rule,
                                 const std::vector<Span>& reserved) {
  const auto bounds = anchor_bounds(segment, rule);
  // I1: (length, begin, end), shortest first.
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> candidates;
  for (const std::size_t begin : bounds) {
    if (begin > rule.start) break;
    for (const std::size_t end : bounds) {
      if (end >= rule.end && end > begin && end - begin <= MAX_SOURCE_LENGTH) {
        candidates.emplace_back(end - begin, begin, end);
      }
    }
  }
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [length, begin, end] : candidates) {
    const std::u32string_view text = segment.substr(begin, length);
    if (!unique_at(segment, text, begin) || _glued_word_boundary(segment, begin, end, text)) continue;
    // I2
    if (std::any_of(reserved.begin(), reserved.end(),
                    [&](const Span& s) { return _intersects(begin, end, s.first, s.second); })) {
      continue;
    }
    return Span{begin, end};
  }
  return std::nullopt;
}

}  // namespace quorvel::ki_dictation_corrector
