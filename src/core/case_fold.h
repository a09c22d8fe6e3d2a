#pragma once

#include <string>
#include <string_view>

// Lower case for comparisons and tags, independent of the locale.
namespace quorvel::case_fold {

// Full Unicode lower-case mapping of UTF-8 text; ill-formed bytes become
// U+FFFD first.
std::string lower(std::string_view utf8);

}  // namespace quorvel::case_fold
