#pragma once

#include <cstdint>

// Whether a window can be seen on the screen: not minimised, not on another
// virtual desktop, not wholly covered, the session not locked.
namespace quorvel::sichtbarkeit {

inline constexpr double IM_BILD_FRIST = 0.05;

// True on every error. This desktop has no occlusion query, so every window
// counts as seen; QML then keeps its animations running, which costs little,
// where a frozen animation on a visible window would be the fault.
bool im_bild(std::uintptr_t hwnd, double frist = IM_BILD_FRIST) noexcept;

}  // namespace quorvel::sichtbarkeit
