#pragma once

#include <cstdint>
#include <system_error>

// Windows error numbers as std::error_code, so an operating-system error
// raised from a platform call keeps the Windows number it would carry there
// instead of being read as an errno of this system.
namespace quorvel::platform {

const std::error_category& windows_category();

inline std::error_code windows_error(std::uint32_t code) {
  return {static_cast<int>(code), windows_category()};
}

}  // namespace quorvel::platform
