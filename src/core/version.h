#pragma once

// The one source of the program's version.
namespace quorvel::version {

// Release number, raised by hand at real releases only.
inline constexpr const char* VERSION = "1.0.68";

}  // namespace quorvel::version
