#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Conversion between UTF-8 at module boundaries and code-point strings inside
// the text stages. Nothing here throws on bad input: a stage must never lose a
// dictation because one byte was broken.
namespace quorvel::text {

inline constexpr char32_t REPLACEMENT = U'\uFFFD';

// Every ill-formed UTF-8 sequence (stray continuation, truncated, overlong,
// surrogate, beyond U+10FFFF) becomes one U+FFFD per maximal bad subpart.
std::u32string from_utf8(std::string_view bytes);

// One step of decoding: the sequence that starts at byte `pos` of `bytes`
// (pos < bytes.size()). An ill-formed one spans its maximal bad subpart and
// is not `valid`; `length` is never 0.
struct Utf8Step {
  char32_t value;
  std::size_t length;
  bool valid;
};
Utf8Step utf8_step(std::string_view bytes, std::size_t pos);
// Whether every sequence of `bytes` is well-formed in the sense above.
bool is_valid_utf8(std::string_view bytes);

// Surrogates and values beyond U+10FFFF, which UTF-8 cannot carry, become
// `replacement` (U+FFFD unless a caller's format fixes another character).
std::string to_utf8(std::u32string_view text, char32_t replacement = REPLACEMENT);

// UTF-16 units of code points: a value beyond U+10FFFF becomes U+FFFD, a
// surrogate code point stays one unit. The way back joins each well-formed
// pair and keeps an unpaired surrogate as it is (to_utf8 replaces it).
std::u16string to_utf16(std::u32string_view text);
std::u32string from_utf16(std::u16string_view text);

// The lines of `bytes` decoded as above, split at every Unicode line
// boundary (LF, CR, CR LF, VT, FF, U+001C to U+001E, U+0085, U+2028,
// U+2029), without their ends; no empty last line after a final break.
std::vector<std::string> zeilen(std::string_view bytes);

// `bytes` with every CR LF and every lone CR as one LF (text written on
// Windows or old Macs read as this program's lines); nothing else changes.
std::string nur_lf(std::string_view bytes);

}  // namespace quorvel::text
