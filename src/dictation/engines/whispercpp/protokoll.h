#pragma once

#include <string_view>

// One line into the application log quorvel.log, opened and closed per line:
// "[" + code + "] " + line, "[----] " without a code. Never throws.
namespace quorvel::whispercpp {

void protokoll(std::string_view zeile, std::string_view code = {}) noexcept;

}  // namespace quorvel::whispercpp
