#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

// Where a model's edit goes wrong at quotations and punctuation seams. Every
// true answer means unsafe; an ambiguity always answers true.
namespace quorvel::ki_dictation_corrector {

struct QuoteOptions {
  // An apostrophe inside a word that is no known contraction is unsafe at
  // once instead of being taken as an opening quotation.
  bool strict_ascii = false;
  // Receives the closed quotations (balanced ones first, then the ASCII
  // single quotations as they close); apostrophe words never.
  std::vector<Span>* closed_quote_spans = nullptr;
};

// Editing (start, end) could touch quoted speech or an apostrophe word, or
// the segment's quotation marks are ambiguous or unbalanced.
bool _quote_span_is_unsafe(std::u32string_view segment, std::size_t start, std::size_t end,
                           QuoteOptions options = {});

// `revised` holds some adjacent punctuation pair more often than `original`.
bool _adds_terminal_collision(std::u32string_view original, std::u32string_view revised);

// `revised` closes a visibly unfinished German clause with a full stop.
bool _adds_dangling_german_period(std::u32string_view original, std::u32string_view revised,
                                  std::string_view language);

// The edit adds a punctuation pair, repeats the mark beside its seam, or
// adds a doubled mark.
bool _duplicates_punctuation_at_edit(std::u32string_view segment, std::size_t start, std::size_t end,
                                     std::u32string_view source, std::u32string_view replacement);

// For some seam mark, the mark written twice in a row occurs more often in
// `after` than in `before` (counted without overlap).
bool _adds_doubled_mark(std::u32string_view before, std::u32string_view after);

// The edit puts a comma between two equal emphasis words ("sehr, sehr").
bool _changes_emphasis_repetition(std::u32string_view segment, std::size_t start, std::u32string_view source,
                                  std::u32string_view replacement);

}  // namespace quorvel::ki_dictation_corrector
