#pragma once

#include <cstdint>

#include "platform/result.h"

// The process's Windows error mode (GetErrorMode, SetErrorMode). This system
// shows no loader boxes; the mode is kept so that callers that set it can
// rely on reading back what they set, and children inherit nothing else.
namespace quorvel::platform {

inline constexpr std::uint32_t SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr std::uint32_t SEM_NOGPFAULTERRORBOX = 0x0002;
inline constexpr std::uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

// Like GetErrorMode.
Result<std::uint32_t> get_error_mode();
// Like SetErrorMode: sets the mode and answers the previous one.
std::uint32_t set_error_mode(std::uint32_t mode);

}  // namespace quorvel::platform
