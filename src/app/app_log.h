#pragma once

#include <exception>
#include <string>
#include <string_view>

// The two lines through which collaborators write into quorvel.log before
// they have logging of their own. Neither raises.
namespace quorvel::start {

// "[----] <kontext>: <text>" (redacted) in quorvel.log of the app data folder.
void log_zeile(std::string_view kontext, std::string_view text = {}) noexcept;

// Records an internal error under a short code derived from `kontext` and
// returns that code ("I-" and four hexadecimal digits).
std::string log_internal(std::string_view kontext, std::exception_ptr fehler) noexcept;

}  // namespace quorvel::start
