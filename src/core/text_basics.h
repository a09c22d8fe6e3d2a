#pragma once

#include <string>
#include <string_view>

// Trimming and case folding for short control texts: codes, channel names,
// switch values, environment values.
namespace quorvel::text_basics {

// `text` without leading and trailing white space, white space being the
// Unicode set of general category Zs and bidirectional classes WS, B and S
// (tab, line ends, the information separators U+001C..U+001F, NEL, no-break
// and ideographic spaces, ...). Bytes that are no valid UTF-8 are kept.
std::string_view strip(std::string_view text);

// `text` with A..Z lower-cased; every other byte unchanged. The names these
// texts are compared with are ASCII, so no other letter can make a match.
std::string lower_ascii(std::string_view text);

}  // namespace quorvel::text_basics
