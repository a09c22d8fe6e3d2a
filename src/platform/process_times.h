#pragma once

#include <cstdint>
#include <optional>

// The creation time of a process the way GetProcessTimes reports it: a
// FILETIME count of 100-ns intervals since 1601-01-01 UTC. Here it is the
// boot time plus the start of the process in the kernel's process table.
namespace quorvel::platform {

// None when there is no such process or its start cannot be read.
std::optional<std::uint64_t> process_creation_filetime(int pid);

// Seconds since 1970 at which the machine booted; none when the kernel
// does not tell.
std::optional<std::uint64_t> boot_time_seconds();

// Seconds from 1601-01-01 to 1970-01-01 UTC.
inline constexpr std::uint64_t FILETIME_UNIX_SEKUNDEN = 11644473600ULL;

}  // namespace quorvel::platform
