#pragma once

// The priority of the calling thread, for background work that must never
// compete with the interface. Both answer false when the system refuses;
// nothing is undone when the thread ends.
namespace quorvel::platform {

// Below normal, as THREAD_PRIORITY_BELOW_NORMAL.
bool thread_below_normal() noexcept;
// Background mode, as THREAD_MODE_BACKGROUND_BEGIN: the lowest processor and
// disk priority; the lowest processor priority where that is refused.
bool thread_background() noexcept;

}  // namespace quorvel::platform
