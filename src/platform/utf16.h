#pragma once

#include <string>
#include <string_view>

// UTF-8 at the program's boundaries, UTF-16 where Windows counts units.
// Broken sequences become U+FFFD; an unpaired surrogate unit survives the
// way to UTF-8 as U+FFFD as well.
namespace quorvel::platform {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace quorvel::platform
