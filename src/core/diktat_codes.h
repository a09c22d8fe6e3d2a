#pragma once

#include <array>
#include <string>
#include <string_view>

// The dictation end codes: every dictation ends delivered (D-000) or with a
// code of this table, and the code keeps its meaning for ever.
namespace quorvel::diktat_codes {

struct Code {
  std::string_view code;
  std::string_view kurz;       // lower-case short word for log lines
  std::string_view bedeutung;  // what happened, in German
};

// In code order; the error-code catalogue copies every row in this order.
extern const std::array<Code, 31> CODES;

inline constexpr std::string_view OK = "D-000";

// The user's sentence with the code tag "[code]" behind it, never the code
// alone: the text trimmed of white space; unchanged when it already holds the
// tag; else the text, one blank and the tag (an empty text gives the tag).
std::string mit_code(std::string_view text, std::string_view code);

}  // namespace quorvel::diktat_codes
