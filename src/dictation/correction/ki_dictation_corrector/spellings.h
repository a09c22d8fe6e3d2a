#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

// The user's confirmed spellings are binding: a correction may neither lose
// nor add a written form, and must convert every heard form it has to.
namespace quorvel::ki_dictation_corrector {

// (heard, written), both non-empty, in code points for the edit checks.
using ConfirmedSpelling = std::pair<std::u32string, std::u32string>;
using ConfirmedSpellings = std::vector<ConfirmedSpelling>;

// The quotations of `original` whose marks pair up for certain (both marks
// included), or none when the quoting is unclear.
std::optional<std::vector<Span>> _closed_quotes_for_personal_spellings(std::u32string_view original);

// `corrected` holds each written form exactly as often as `original` did,
// plus once for every heard form outside written forms and closed quotations.
bool _confirmed_spellings_preserved(std::u32string_view original, std::u32string_view corrected,
                                    const ConfirmedSpellings& spellings);

// The span [start, end) overlaps a confirmed written form that stands in
// the segment as a whole word.
bool _touches_written_form(std::u32string_view segment, std::size_t start, std::size_t end,
                           const ConfirmedSpellings& spellings);

// Applying the edit inside one heard occurrence yields its whole written form.
bool _completes_confirmed_spelling(std::u32string_view segment, std::size_t start, std::u32string_view source,
                                   std::u32string_view replacement, const ConfirmedSpellings& spellings);

}  // namespace quorvel::ki_dictation_corrector
