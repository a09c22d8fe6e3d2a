#include "dictation/correction/ki_dictation_corrector/tokens.h"

#include "core/text/chars.h"
#include "core/text/numeric.h"

namespace quorvel::ki_dictation_corrector {

bool _word_character(char32_t c) {
  return text::is_letter(c) || text::is_numeric(c) || c == U'_' || text::is_mark(c);
}

std::vector<std::u32string> _word_tokens(std::u32string_view text) {
  std::vector<std::u32string> tokens;
  std::size_t start = std::u32string_view::npos;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool word = i < text.size() && _word_character(text[i]);
    if (word && start == std::u32string_view::npos) start = i;
    if (!word && start != std::u32string_view::npos) {
      tokens.emplace_back(text.substr(start, i - start));
      start = std::u32string_view::npos;
    }
  }
  return tokens;
}

PunctuationPositions _punctuation_positions(std::u32string_view text, std::u32string_view marks) {
  PunctuationPositions positions;
  std::size_t count = 0;
  for (char32_t c : text) {
    if (marks.find(c) != std::u32string_view::npos) positions.emplace_back(c, count);
    else if (_word_character(c)) ++count;
  }
  return positions;
}

PunctuationPositions _comma_positions(std::u32string_view text) {
  return _punctuation_positions(text, COMMAS);
}

}  // namespace quorvel::ki_dictation_corrector
