#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

// The free space of a volume, as GetDiskFreeSpaceEx reports it to the user.
namespace quorvel::platform {

// Bytes that this user may still write on the volume that holds `folder`;
// the system's error when it cannot be asked (a missing folder, say).
std::uint64_t free_bytes(const std::filesystem::path& folder, std::error_code& ec);

// Test seam: answers in place of the system's statvfs (a full disk cannot be
// had on demand); an empty function restores the real one.
using StatvfsFn = std::function<int(const char* path, struct statvfs* out)>;
void set_statvfs(StatvfsFn statvfs);

}  // namespace quorvel::platform
