#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/win32_types.h"

// How a window's rectangle meets a monitor's: the shared area, and the
// squared gap between them where they do not touch. The monitor choices of
// every desktop pick by them alike.
namespace quorvel::platform {

inline std::int64_t overlap(const RECT& a, const RECT& b) {
  const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

inline std::int64_t distance(const RECT& a, const RECT& b) {
  const std::int64_t dx = std::max<std::int64_t>({0, b.left - a.right, a.left - b.right});
  const std::int64_t dy = std::max<std::int64_t>({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace quorvel::platform
