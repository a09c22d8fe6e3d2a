#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Lowers one capitalised German word only inside a grammatical frame that
// proves it; never guesses a part of speech, never lowers nouns in general.
namespace quorvel::ki_correction_rules {

struct WordMatch {
  std::u32string_view source;  // as written
  std::size_t start;
  std::size_t end;
};

// The lower-case replacement of the word, or none. `previous` is the word
// right before it, case-folded, or empty when none stands there with only
// white space between.
std::optional<std::u32string> _basic_grammar_case(std::u32string_view text, const WordMatch& match,
                                                  std::u32string_view previous);

}  // namespace quorvel::ki_correction_rules
