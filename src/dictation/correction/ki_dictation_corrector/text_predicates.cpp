#include "dictation/correction/ki_dictation_corrector/text_predicates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "dictation/correction/ki_dictation_corrector/contract.h"
#include "dictation/correction/ki_dictation_corrector/pattern.h"
#include "dictation/correction/ki_dictation_corrector/tokens.h"

namespace quorvel::ki_dictation_corrector {
namespace {

template <std::size_t N>
bool in(std::u32string_view word, const std::array<std::u32string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool alphanumeric(char32_t c) { return text::is_letter(c) || text::is_numeric(c); }

std::vector<std::u32string_view> split_at_apostrophes(std::u32string_view token) {
  std::vector<std::u32string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t apostrophe = token.find(U'\'', start);
    parts.push_back(token.substr(start, apostrophe - start));
    if (apostrophe == std::u32string_view::npos) return parts;
    start = apostrophe + 1;
  }
}

bool latin_word(std::u32string_view part) {
  if (part.empty()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (!_latin_letter_at(part, static_cast<std::ptrdiff_t>(i), -1)) return false;
  }
  return true;
}

bool two_part_contraction(std::u32string_view left, std::u32string_view right,
                          std::u32string_view right_as_written) {
  constexpr std::array<std::u32string_view, 8> ELISIONS = {U"c", U"d", U"j", U"l", U"m", U"n", U"s", U"t"};
  constexpr std::array<std::u32string_view, 8> PREPOSITIONS = {
      U"an", U"auf", U"durch", U"für", U"in", U"über", U"um", U"unter"};
  constexpr std::array<std::u32string_view, 15> STEMS = {
      U"he", U"here", U"how", U"i", U"it", U"she", U"that", U"there",
      U"they", U"we", U"what", U"when", U"where", U"who", U"you"};
  constexpr std::array<std::u32string_view, 6> SUFFIXES = {U"d", U"ll", U"m", U"re", U"s", U"ve"};
  constexpr std::array<std::u32string_view, 21> NEGATED_AUXILIARIES = {
      U"ain", U"aren", U"can", U"couldn", U"daren", U"didn", U"doesn", U"don", U"hadn", U"hasn", U"haven",
      U"isn", U"mustn", U"needn", U"oughtn", U"shan", U"shouldn", U"wasn", U"weren", U"won", U"wouldn"};
  return (in(left, ELISIONS) && text::all_lower(right_as_written)) ||
         (in(left, PREPOSITIONS) && right_as_written == U"s") ||
         (in(left, STEMS) && in(right, SUFFIXES)) ||
         (in(left, NEGATED_AUXILIARIES) && right == U"t");
}

}  // namespace

bool _technical_punctuation_context(std::u32string_view text) {
  static const text::Regex technical = compile(TECHNICAL_PUNCTUATION_CONTEXT, true);
  if (technical.search(text)) return true;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == U'.' && _word_character(text[i - 1]) && _word_character(text[i + 1])) return true;
  }
  return false;
}

bool _in_condition(std::u32string_view segment, std::size_t start, std::size_t end) {
  static const text::Regex condition = compile(CONDITION, true);
  static const text::Regex unspaced = compile(UNSPACED_CONDITION);
  for (const text::Regex* pattern : {&condition, &unspaced}) {
    for (const auto& m : pattern->find_all(segment)) {
      if (_intersects(start, end, m.start(), m.end())) return true;
    }
  }
  return false;
}

bool _word_run(std::u32string_view text) {
  return !text.empty() && std::any_of(text.begin(), text.end(), alphanumeric) &&
         std::all_of(text.begin(), text.end(), _word_character);
}

bool _contains_unspaced_negation(std::u32string_view text) {
  return std::any_of(UNSPACED_NEGATIONS.begin(), UNSPACED_NEGATIONS.end(), [&](auto word) {
    return text.find(word) != std::u32string_view::npos;
  });
}

bool _contains_protected_meaning(std::u32string_view text) {
  if (std::any_of(text.begin(), text.end(), text::is_digit)) return true;
  if (_contains_unspaced_negation(text)) return true;
  const auto tokens = _word_tokens(text);
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const std::u32string& token) { return in(text::fold(token), NEGATIONS); });
}

bool _latin_letter_at(std::u32string_view text, std::ptrdiff_t index, int direction) {
  const auto inside = [&] { return index >= 0 && index < static_cast<std::ptrdiff_t>(text.size()); };
  while (inside() && text::is_mark(text[static_cast<std::size_t>(index)])) index += direction;
  if (!inside()) return false;
  const char32_t c = text[static_cast<std::size_t>(index)];
  return text::is_letter(c) && text::char_name(c).find("LATIN") != std::string::npos;
}

bool _unspaced_script(char32_t c) {
  static const text::Regex unspaced = compile(UNSPACED_SCRIPT);
  return unspaced.fullmatch(std::u32string(1, c)).has_value();
}

bool _glued_word_boundary(std::u32string_view text, std::size_t start, std::size_t end,
                          std::u32string_view phrase) {
  const auto glued = [](char32_t neighbor, char32_t edge) {
    return _word_character(neighbor) && _word_character(edge) &&
           !(_unspaced_script(neighbor) && _unspaced_script(edge));
  };
  if (start > 0 && glued(text[start - 1], phrase.front())) return true;
  return end < text.size() && glued(text[end], phrase.back());
}

std::vector<Span> _whole_words(std::u32string_view text, std::u32string_view phrase) {
  std::vector<Span> spans;
  for (std::size_t at = text.find(phrase); at != std::u32string_view::npos;
       at = text.find(phrase, at + phrase.size())) {
    if (!_glued_word_boundary(text, at, at + phrase.size(), phrase)) spans.emplace_back(at, at + phrase.size());
  }
  return spans;
}

Span _ascii_apostrophe_token(std::u32string_view text, std::size_t index) {
  const auto inside_token = [](char32_t c) { return c == U'\'' || _word_character(c); };
  std::size_t left = index;
  std::size_t right = index + 1;
  while (left > 0 && inside_token(text[left - 1])) --left;
  while (right < text.size() && inside_token(text[right])) ++right;
  return {left, right};
}

bool _possible_ascii_quote_end(std::u32string_view text, std::size_t start) {
  for (std::size_t index = start; index < text.size(); ++index) {
    if (text[index] != U'\'') continue;
    const auto at = static_cast<std::ptrdiff_t>(index);
    if (_latin_letter_at(text, at - 1, -1) && _latin_letter_at(text, at + 1, 1)) continue;
    const bool opening = index + 1 < text.size() && _word_character(text[index + 1]) &&
                         (index == 0 || !_word_character(text[index - 1]));
    return !opening;
  }
  return false;
}

bool _productive_latin_apostrophe(std::u32string_view token) {
  const auto parts = split_at_apostrophes(token);
  if (!std::all_of(parts.begin(), parts.end(), latin_word)) return false;
  if (parts.size() == 2) return two_part_contraction(text::fold(parts[0]), text::fold(parts[1]), parts[1]);
  return parts.size() == 3 && text::fold(parts[1]) == U"n";
}

}  // namespace quorvel::ki_dictation_corrector
