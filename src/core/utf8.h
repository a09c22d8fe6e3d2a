#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 at the module boundaries, code points where characters are counted.
namespace quorvel::utf8 {

inline constexpr char32_t REPLACEMENT = U'\uFFFD';

// Code points of `bytes`; every invalid sequence (each maximal invalid
// subpart, as the Unicode standard recommends) becomes `replacement`.
std::u32string decode(std::string_view bytes, char32_t replacement = REPLACEMENT);

std::string encode(std::u32string_view text);

// `bytes` with every invalid sequence replaced by `replacement` (UTF-8).
std::string repair(std::string_view bytes, std::string_view replacement = "\xEF\xBF\xBD");

// Number of characters: code points, an invalid sequence counting as one each.
std::size_t length(std::string_view bytes);

// The first `n` characters of `bytes` (counted as length() counts).
std::string_view prefix(std::string_view bytes, std::size_t n);

// White space as Unicode (and Python's str.isspace) sees it.
bool is_space(char32_t c);

}  // namespace quorvel::utf8
