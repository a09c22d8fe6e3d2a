#pragma once

#include <cstdint>

#include "platform/eingabe_marken.h"

// The Discord mute key marks every key event it injects (its own key and the
// Windows keys it puts back) with this value in the events' extra
// information, so the shortcut listener can tell them from the user's keys.
namespace quorvel::discord_pushmute {

inline constexpr std::uintptr_t EVENT_TAG = platform::DISCORD_STUMM_MARKE;

}  // namespace quorvel::discord_pushmute
