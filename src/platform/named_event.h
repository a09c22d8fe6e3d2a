#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"
#include "platform/win32_types.h"

// Named events that other processes of the same user open by name, as the
// native starter and the update display do: create (or open an existing one),
// set, reset, wait and close. Here they are POSIX named semaphores holding 0
// (not set) or 1 (set); "\" and "/" in a name become "_". A handle is a
// number of this process, never 0.
namespace quorvel::platform {

// CreateEventW: opens the event of that name, or creates it in the given
// state when none exists.
Result<Handle> CreateEventW(std::string_view name, bool manual_reset, bool signalled);
// OpenEventW: only an existing event; ERROR_FILE_NOT_FOUND otherwise.
Result<Handle> OpenEventW(std::string_view name);
Result<bool> SetEvent(Handle event);
Result<bool> ResetEvent(Handle event);
// WAIT_OBJECT_0 when set within `timeout_ms` (an auto-reset event is reset
// by the wait), WAIT_TIMEOUT otherwise, WAIT_FAILED for an unknown handle.
std::uint32_t WaitForSingleObject(Handle event, std::uint32_t timeout_ms);
Result<bool> CloseHandle(Handle event);
// Removes the name (tests; the system keeps it otherwise).
void named_event_remove(std::string_view name);

}  // namespace quorvel::platform
