#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.h"
#include "platform/win32_types.h"

// A named mutex without owner, as the update lock uses it: only the existence
// of the named object counts, and it vanishes when the holding process ends.
// Here it is a Unix socket bound in the abstract namespace under the name:
// binding creates it, a name another process holds answers
// ERROR_ALREADY_EXISTS, and the kernel closes it with the process.
namespace quorvel::platform {

inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;

// CreateMutexW without initial owner: a handle when this process created the
// object; ERROR_ALREADY_EXISTS (and no handle) when it exists already.
Result<Handle> CreateMutexW(std::string_view name);
Result<bool> CloseMutex(Handle mutex);

}  // namespace quorvel::platform
