#pragma once

#include <string_view>

namespace quorvel::whispercpp {

// The code of a language name as the server writes it ("german" -> "de");
// empty for an unknown name.
std::string_view code_zur_sprache(std::string_view name);

}  // namespace quorvel::whispercpp
