#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// The one JSON text writer and reader for every byte form the program's files
// and protocols fix. The forms follow the conventions the stored files were
// first written with:
//  - one line with ", " between items and ": " after keys (the default), or
//    indented with "," line ends and ": " after keys;
//  - non-ASCII escaped as \uXXXX (surrogate pairs above U+FFFF) unless kept raw;
//  - numbers: integers exact; a fraction in its shortest form that reads back
//    exactly, keeping ".0" (1e15 as 1000000000000000.0, 1e16 as 1e+16,
//    0.00001 as 1e-05); NaN, Infinity and -Infinity as bare words;
//  - keys in stored order, or sorted.
namespace quorvel::json_text {

struct DumpOptions {
  int indent = -1;  // below 0: one line
  bool ensure_ascii = true;
  bool sort_keys = false;
  std::string item_separator = ", ";  // with an indent, the line end follows ","
  std::string key_separator = ": ";
};

struct ParseOptions {
  // A UTF-8 byte-order mark makes the text unreadable where a file's format
  // says so; by default it is refused, otherwise skipped.
  bool reject_bom = true;
  // The bare words NaN, Infinity and -Infinity read as those numbers, for the
  // forms that write them.
  bool allow_nonfinite = false;
  // For text from outside that must be exactly one clean value: a member
  // name repeated within one object, at any depth, raises ParseError with the
  // message "duplicate_key", and a lone surrogate escape is an error rather
  // than U+FFFD. (Text after the value is refused in every mode.)
  bool strict = false;
  // Every ill-formed UTF-8 sequence reads as U+FFFD, for files that other
  // programs may have written badly and that should still show what they can;
  // otherwise such text is a ParseError.
  bool replace_invalid_utf8 = false;
  // Outside strict mode a lone surrogate escape (half of a pair, as a text
  // cut after a number of UTF-16 units leaves it) is dropped instead of
  // read as U+FFFD, for readers that compare such texts with their uncut
  // originals.
  bool drop_lone_surrogates = false;
};

// Deepest nesting of arrays and objects the reader accepts; deeper text is a
// ParseError, so no walk over a parsed value can overflow the stack.
inline constexpr std::size_t MAX_NESTING = 512;

class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string dump(const nlohmann::ordered_json& value, const DumpOptions& options = {});
std::string dump(const nlohmann::json& value, const DumpOptions& options = {});

// Reads a whole JSON text. Unless strict, lone surrogate escapes read as
// U+FFFD instead of failing. Raises ParseError.
nlohmann::ordered_json parse(std::string_view text, const ParseOptions& options = {});
// The same into an object whose keys are kept sorted.
nlohmann::json parse_unordered(std::string_view text, const ParseOptions& options = {});

// For text from outside where anything unreadable counts as no value: a
// discarded value (is_discarded()) instead of ParseError. Never raises.
nlohmann::ordered_json parse_or_discarded(std::string_view text, const ParseOptions& options = {}) noexcept;
nlohmann::json parse_unordered_or_discarded(std::string_view text, const ParseOptions& options = {}) noexcept;

// One value that begins exactly at byte `offset` of a longer text (an answer
// with prose around its JSON, a stream of values one after another), with
// `end` set just past its last byte. White space at `offset`, text that is no
// value there or a value cut off raises ParseError; what follows the value
// is not looked at.
nlohmann::ordered_json decode_at(std::string_view text, std::size_t offset, std::size_t& end,
                                 const ParseOptions& options = {});

// The shortest text that reads back as exactly `value`, as described above.
std::string format_double(double value);

// Equality of two values where object key order does not count.
bool equal_ignoring_order(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace quorvel::json_text
