#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The measures by which an edit is judged: what a word is in every script,
// and where marks stand counted in word characters, so spacing never counts.
namespace quorvel::ki_dictation_corrector {

inline constexpr std::u32string_view COMMAS = U",،，、";

// A letter, a character with a numeric value, "_", or a combining mark:
// wider than a pattern's \w, so vowel signs and tone marks never cut a word.
bool _word_character(char32_t c);

// The maximal runs of word characters, left to right.
std::vector<std::u32string> _word_tokens(std::u32string_view text);

// (mark, number of word characters before it) for every character of `text`
// that is in `marks`, in text order.
using PunctuationPositions = std::vector<std::pair<char32_t, std::size_t>>;
PunctuationPositions _punctuation_positions(std::u32string_view text, std::u32string_view marks);
PunctuationPositions _comma_positions(std::u32string_view text);

}  // namespace quorvel::ki_dictation_corrector
