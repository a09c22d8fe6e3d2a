#pragma once

#include <cstdint>

// The Discord mute key marks every key event it injects (its own key and the
// Windows keys it puts back) with this value in the events' extra
// information, so the shortcut listener can tell them from the user's keys.
namespace quorvel::discord_pushmute {

inline constexpr std::uintptr_t EVENT_TAG = 0x51444D4B;

}  // namespace quorvel::discord_pushmute
