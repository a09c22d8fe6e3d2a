#pragma once

#include <cstdint>
#include <optional>

#include "platform/result.h"

// SystemParametersInfoW for the values the interface reads. This platform has
// no such store: the simulated values answer, and tests set them.
namespace quorvel::platform {

inline constexpr std::uint32_t SPI_GETCLIENTAREAANIMATION = 0x1042;
inline constexpr std::uint32_t SPI_GETMESSAGEDURATION = 0x2016;

// The value of a "get" action as a 32-bit number: animation effects 1 (on),
// notice display time 5 seconds. An action without a value fails with
// ERROR_INVALID_PARAMETER.
Result<std::uint32_t> SystemParametersInfoW(std::uint32_t action);

// Test seam: the answer of `action`; none makes the call fail.
void sim_set_system_parameter(std::uint32_t action, std::optional<std::uint32_t> value);
// Back to the defaults.
void sim_reset_system_parameters();

}  // namespace quorvel::platform
