#pragma once

#include <cstdint>

// Values our own injected key events carry in their extra information, so
// that every listener of the program tells them from the user's keys.
namespace quorvel::platform {

// The Discord mute key's own key and the Windows keys it puts back.
inline constexpr std::uintptr_t DISCORD_STUMM_MARKE = 0x51444D4B;

}  // namespace quorvel::platform
