#pragma once

#include <cstdint>

#include "platform/result.h"

// Process priority classes, like GetPriorityClass and SetPriorityClass for
// the own process.
//
// This system's scheduler has no classes, and raising a process above the
// normal share needs rights a desktop user lacks; so the class is recorded
// for the process and the scheduler is left alone.
namespace quorvel::platform {

inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr std::uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;

Result<std::uint32_t> GetPriorityClass();
Result<bool> SetPriorityClass(std::uint32_t priority_class);

}  // namespace quorvel::platform
