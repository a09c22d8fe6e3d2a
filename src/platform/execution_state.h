#pragma once

#include <cstdint>
#include <string>

// SetThreadExecutionState: a thread asks the machine not to go to sleep on
// its own while it works, and lets go again. On Linux the request is a
// logind "idle:sleep" block inhibitor on the system bus, held for as long
// as the asking thread keeps it and dropped when that thread ends, as
// Windows drops a thread's request. Where no logind answers the call does
// nothing and says so.
namespace quorvel::platform {

inline constexpr std::uint32_t ES_SYSTEM_REQUIRED = 0x00000001u;
inline constexpr std::uint32_t ES_CONTINUOUS = 0x80000000u;

// The calling thread's previous state, or 0 when the request could not be
// made (the state then stays as it was). ES_CONTINUOUS | ES_SYSTEM_REQUIRED
// asks, ES_CONTINUOUS alone releases. Never raises.
std::uint32_t set_thread_execution_state(std::uint32_t flags) noexcept;

// Test seam: the system bus to ask; empty returns to the machine's.
void set_execution_state_bus(std::string address);

}  // namespace quorvel::platform
