#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The kernel's character rules applied straight to UTF-8 bytes, for callers
// that keep their text as UTF-8 (log lines, settings values, names).
namespace quorvel::text {

// `bytes` with every ill-formed sequence (each maximal bad subpart, as
// from_utf8 counts them) replaced by `replacement`.
std::string repair_utf8(std::string_view bytes, std::string_view replacement = "\xEF\xBF\xBD");

// Number of characters: code points, each ill-formed subpart counting as one.
std::size_t utf8_length(std::string_view bytes);

// The first `n` characters of `bytes`, counted as utf8_length counts them.
std::string_view utf8_prefix(std::string_view bytes, std::size_t n);

// Python's str.strip on UTF-8: white space (is_space) off both ends. Bytes
// that are no valid UTF-8 are no white space and stay.
std::string_view strip_utf8(std::string_view text);

// Full Unicode lower case (lower) of UTF-8 text; ill-formed bytes become
// U+FFFD first.
std::string lower_utf8(std::string_view text);

// A..Z lower-cased, every other byte unchanged: for texts compared with ASCII
// names, where no other letter may turn into a match (as the Kelvin sign
// would turn into "k" under lower_utf8).
std::string lower_ascii(std::string_view text);

// `text` as Python shows a text literal, for log lines and messages: single
// quotes, or double quotes when it holds a single quote and no double quote;
// backslashes, the quote and control bytes escaped.
std::string zitiert(std::string_view text);

// `text` as Python's repr shows a text: zitiert's quotes and escapes, and
// every other character Python cannot print (categories Cc, Cf, Cs, Co, Cn,
// Zl, Zp, and Zs but the space) as \xhh, \uhhhh or \Uhhhhhhhh, the
// shortest that fits; printable characters beyond ASCII stay as they are.
// Ill-formed bytes show as U+FFFD.
std::string repr(std::string_view text);

}  // namespace quorvel::text
