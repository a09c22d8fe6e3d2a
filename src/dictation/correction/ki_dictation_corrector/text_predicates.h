#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

// Questions the edit checks ask of a text: is it technical, one word, does
// it carry a number or a negation, is an apostrophe part of a contraction.
namespace quorvel::ki_dictation_corrector {

inline constexpr std::u32string_view TECHNICAL_PUNCTUATION_CONTEXT =
    UR"(`|\\|[\[\]]|\?\.|\.\?|(?:https?|file)://|www\.|\b[A-Za-z]:|\S+/\S+|(?<!\w)[A-Za-z_]\w*\?[A-Za-z_]\w*:[A-Za-z_]\w*(?!\w)|\b(?:code|quellcode|source\s+code|syntax|regex|sql)\b)";

// Already case-folded.
inline constexpr std::array<std::u32string_view, 65> NEGATIONS = {
    U"bukan", U"degil", U"değil", U"ej", U"geen", U"hayır", U"inte", U"jamais", U"kein",
    U"keine", U"keinem", U"keinen", U"keiner", U"keines", U"không", U"mai", U"nao", U"ne",
    U"never", U"nicht", U"nie", U"niemals", U"niet", U"ninguna", U"ningún", U"no", U"non",
    U"none", U"not", U"nunca", U"não", U"ohne", U"pas", U"sans", U"sem", U"senza", U"sin",
    U"tanpa", U"tidak", U"without", U"yok", U"zonder", U"chẳng", U"не", U"нет", U"ні",
    U"بدون", U"لا", U"لم", U"لن", U"ليس", U"नहीं", U"बिना", U"मत", U"ไม่", U"いいえ",
    U"ない", U"ません", U"不", U"无", U"没", U"無", U"아니", U"않", U"없"};

// Scripts without spaces mark a negation anywhere inside a run of text.
inline constexpr std::array<std::u32string_view, 10> UNSPACED_NEGATIONS = {
    U"ไม่", U"いいえ", U"ない", U"ません", U"不", U"无", U"没", U"無", U"않", U"없"};

// Code, paths, addresses: a file or member dot between word characters of
// any script counts too (config.yaml, ö.ü, 3.5).
bool _technical_punctuation_context(std::u32string_view text);

// Non-empty, at least one alphanumeric character, only word characters.
bool _word_run(std::u32string_view text);

bool _contains_unspaced_negation(std::u32string_view text);

// A digit or a negation in any of the supported languages.
bool _contains_protected_meaning(std::u32string_view text);

// After stepping over combining marks from `index` in `direction` (+1 or
// -1), a letter whose name says LATIN stands there. -1 and the text's length
// are allowed and give false.
bool _latin_letter_at(std::u32string_view text, std::ptrdiff_t index, int direction);

// Thai, kana and CJK ideographs: written without spaces, so a span may
// begin or end beside another such character. Hangul is spaced.
inline constexpr std::u32string_view UNSPACED_SCRIPT = UR"([\u0e00-\u0e7f\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff])";
bool _unspaced_script(char32_t c);

// A half-open span of code points.
using Span = std::pair<std::size_t, std::size_t>;

// The span [start, end) overlaps a conditional clause of the segment.
bool _in_condition(std::u32string_view segment, std::size_t start, std::size_t end);

// Putting `phrase` at (start, end) of `text` would join it to a word
// character outside it, so the span would cut a word.
bool _glued_word_boundary(std::u32string_view text, std::size_t start, std::size_t end,
                          std::u32string_view phrase);

// Every exact, case-sensitive whole-word occurrence of `phrase`, in text
// order; occurrences never overlap, a glued one still consumes its span.
std::vector<Span> _whole_words(std::u32string_view text, std::u32string_view phrase);

// Touching spans do not intersect; an empty span only when strictly inside.
constexpr bool _intersects(std::size_t start, std::size_t end, std::size_t left, std::size_t right) {
  return start < right && left < end;
}

// The run of word characters and ASCII apostrophes through the apostrophe at
// `index`, enclosing quotation apostrophes included.
Span _ascii_apostrophe_token(std::u32string_view text, std::size_t index);

// The first ASCII apostrophe from `start` on that is not inside a Latin word
// could close a quotation (it is not an opening one glued to a word).
bool _possible_ascii_quote_end(std::u32string_view text, std::size_t start);

// The token is one of the narrow contraction forms (l'homme, für's, we've,
// don't, rock'n'roll); an unknown word is never guessed at.
bool _productive_latin_apostrophe(std::u32string_view token);

}  // namespace quorvel::ki_dictation_corrector
