#pragma once

#include <string>
#include <string_view>
#include <vector>

// Character classes and case mapping with the meanings the text rules were
// written for (those of Python's str methods), taken from ICU's character data.
namespace quorvel::text {

// str.isspace: the Unicode white space of Python, which also counts the
// information separators U+001C to U+001F.
bool is_space(char32_t c);
// A word character of the rules: a letter, a number or the underscore.
bool is_word(char32_t c);
bool is_letter(char32_t c);
bool is_decimal(char32_t c);  // general category Nd
bool is_alnum(char32_t c);    // letter or number
bool is_cased(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);

// str.isupper / str.islower over a whole text: every cased character has that
// case, and at least one cased character exists.
bool all_upper(std::u32string_view text);
bool all_lower(std::u32string_view text);

// Full default case mapping (locale independent): "ẞ" lowers to "ß", "ß"
// uppers to "SS", "İ" lowers to "i̇". Never a folding: ß stays ß when lowered.
std::u32string lower(std::u32string_view text);
std::u32string upper(std::u32string_view text);

// Python's strip family on white space (is_space).
std::u32string_view strip(std::u32string_view text);
std::u32string_view lstrip(std::u32string_view text);
std::u32string_view rstrip(std::u32string_view text);

// Strip of the characters of `set` at the ends (Python's str.strip(chars)).
std::u32string_view strip_chars(std::u32string_view text, std::u32string_view set);

bool is_blank(std::u32string_view text);  // empty or only white space

// str.split() without arguments: the runs between white space, as views
// into `text`.
std::vector<std::u32string_view> split_space(std::u32string_view text);
// " ".join(text.split()): runs of white space become one space, none at
// either end.
std::u32string collapse_space(std::u32string_view text);

// unicodedata.category: the two-letter general category ("Lu", "Mn", "Cn"
// for an unassigned code point).
std::string_view general_category(char32_t c);
bool is_mark(char32_t c);  // category Mn, Mc or Me

// str.casefold: full default case folding ("ß" folds to "ss", "ẞ" too).
std::u32string fold(std::u32string_view text);

// The character's Unicode name ("LATIN SMALL LETTER A"); empty when it has none.
std::string char_name(char32_t c);

}  // namespace quorvel::text
