#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "dictation/correction/ki_dictation_corrector/spellings.h"

// Edits the gate refused that may still be offered for the user's review:
// one word of three or more characters, close to the heard spelling, its
// outer punctuation kept, nothing touched that carries meaning.
namespace quorvel::ki_dictation_corrector {

struct ReviewContext {
  std::optional<std::u32string_view> context;  // the whole dictation
  std::optional<std::size_t> context_start;    // the edit's index in it
};

bool _reviewable_word_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                           std::u32string_view replacement, const ConfirmedSpellings& spellings,
                           const ReviewContext& where = {}, bool contextual = false);

// A case-only change of one or more words, each judged on its own.
bool _reviewable_case_edit(std::u32string_view segment, std::size_t start, std::u32string_view source,
                           std::u32string_view replacement, const ConfirmedSpellings& spellings,
                           const ReviewContext& where);

// Equal under case folding, or one insertion, deletion, substitution or
// swap of neighbours apart.
bool _one_character_spelling_change(std::u32string_view source, std::u32string_view replacement);

// The one word inside its outer punctuation, or none.
std::optional<Span> _punctuated_word_span(std::u32string_view text);

}  // namespace quorvel::ki_dictation_corrector
